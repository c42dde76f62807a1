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

namespace OperatorInfo {

QString notFilledIn() { return QStringLiteral("运营者尚未填写"); }

QString contact() {
    const QString set = QString::fromUtf8(TOVRA_OPERATOR).trimmed();
    return set.isEmpty() ? notFilledIn() : set;
}

QString kook() { return QString::fromUtf8(TOVRA_CONTACT_KOOK).trimmed(); }
QString wechat() { return QString::fromUtf8(TOVRA_CONTACT_WECHAT).trimmed(); }
QString email() { return QString::fromUtf8(TOVRA_CONTACT_EMAIL).trimmed(); }

}  // namespace OperatorInfo
