#include "toolkit/failure_text.h"

#include "assistant/ai_service.h"
#include "services/api.h"
#include "services/media.h"

QString failureText(const std::exception& e) {
    if (const auto* api = dynamic_cast<const ApiException*>(&e)) return api->message;
    if (const auto* ai = dynamic_cast<const AiException*>(&e)) return ai->message;
    if (const auto* media = dynamic_cast<const MediaException*>(&e)) return media->message();
    return QString::fromUtf8(e.what());
}

QString failureText(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return failureText(ex);
    } catch (...) {
    }
    return QStringLiteral("未知错误");
}
