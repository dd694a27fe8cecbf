/*
 * Holds the one process-wide maker of the review card's attachment widget in a function-local
 * static, empty until provide() replaces it.
 */
#include "today/review_card_attachments.h"

namespace tavlin {

namespace {

ReviewCardAttachments::Maker& provided() {
    static ReviewCardAttachments::Maker maker;
    return maker;
}

}  // namespace

void ReviewCardAttachments::provide(Maker maker) {
    provided() = std::move(maker);
}

const ReviewCardAttachments::Maker& ReviewCardAttachments::maker() {
    return provided();
}

}  // namespace tavlin
