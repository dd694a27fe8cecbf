#pragma once

#include <stdexcept>

namespace tavlin {

// A Google sign-in that did not end with an identity token: the person declined at Google, or the callback or
// the token answer was unusable (also when Google sign-in is not configured).
class SocialAuthError : public std::runtime_error {
public:
    enum class Case { cancelled, invalidCallback };
    explicit SocialAuthError(Case value);
    Case value() const { return case_; }
    bool operator==(const SocialAuthError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

}  // namespace tavlin
