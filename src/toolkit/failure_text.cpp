/*
 * Picks the text for an exception, preferring a user message over what().
 */
#include "toolkit/failure_text.h"

QString failureText(const std::exception& e) {
    if (const auto* error = dynamic_cast<const UserFacingError*>(&e)) return error->userMessage();
    return QString::fromUtf8(e.what());
}

QString failureText(std::exception_ptr e) {
    try {
        // A null pointer throws nothing and falls through to the fallback text.
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return failureText(ex);
    } catch (...) {
    }
    return QStringLiteral("未知错误");
}
