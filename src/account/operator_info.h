#pragma once
// Who runs this build of the app and how to reach them. The values are build
// settings (TOVRA_OPERATOR and TOVRA_CONTACT_* in CMake); a value left empty
// reads as "not filled in", so no build ships an address nobody reads.

#include <QString>

namespace OperatorInfo {

// The operator's name and contact line for the legal pages.
QString contact();
// One of the Me page's contact values; empty when the operator left it out.
QString kook();
QString wechat();
QString email();
// Shown wherever a value was left empty.
QString notFilledIn();

}  // namespace OperatorInfo
