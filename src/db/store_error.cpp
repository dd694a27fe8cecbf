/*
 * Builds the error's text once, in the constructor, so that the noexcept what() only returns a
 * pointer into the object.
 */
#include "db/store_error.h"

namespace tavlin {

StoreError::StoreError(Case kind, QString entity, QString id)
    : kind_(kind), entity_(std::move(entity)), id_(std::move(id)) {
    description_ =
        (kind_ == Case::NotFound ? "notFound(" : "unsupportedRecord(") + entity_.toUtf8() + ", " + id_.toUtf8() + ")";
}

const char* StoreError::what() const noexcept {
    return description_.constData();
}

}  // namespace tavlin
