/*
 * Supplies the operator's details from build-time macros, each with a default when the build sets
 * none. The operator line and the AI provider values show a placeholder when blank, while the
 * contact channels stay empty.
 */
#include "account/operator_info.h"

#ifndef TOVRA_OPERATOR
#define TOVRA_OPERATOR ""
#endif
#ifndef TOVRA_CONTACT_KOOK
#define TOVRA_CONTACT_KOOK ""
#endif
#ifndef TOVRA_CONTACT_WECHAT
#define TOVRA_CONTACT_WECHAT ""
#endif
#ifndef TOVRA_CONTACT_EMAIL
#define TOVRA_CONTACT_EMAIL ""
#endif
#ifndef TOVRA_AI_PROVIDER
#define TOVRA_AI_PROVIDER ""
#endif
#ifndef TOVRA_AI_PROVIDER_REGION
#define TOVRA_AI_PROVIDER_REGION ""
#endif

namespace {
// Trimming comes first, so a value of spaces alone also counts as not filled in.
QString orNotFilledIn(const char* value) {
    const QString set = QString::fromUtf8(value).trimmed();
    return set.isEmpty() ? OperatorInfo::notFilledIn() : set;
}
}  // namespace

namespace OperatorInfo {

QString notFilledIn() { return QStringLiteral("运营者尚未填写"); }

QString contact() { return orNotFilledIn(TOVRA_OPERATOR); }
QString aiProvider() { return orNotFilledIn(TOVRA_AI_PROVIDER); }
QString aiProviderRegion() { return orNotFilledIn(TOVRA_AI_PROVIDER_REGION); }

// No placeholder here, so a caller can test for an empty result and leave the channel out.
QString kook() { return QString::fromUtf8(TOVRA_CONTACT_KOOK).trimmed(); }
QString wechat() { return QString::fromUtf8(TOVRA_CONTACT_WECHAT).trimmed(); }
QString email() { return QString::fromUtf8(TOVRA_CONTACT_EMAIL).trimmed(); }

}  // namespace OperatorInfo
