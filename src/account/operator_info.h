#pragma once
// Who runs this build of the app, how to reach them and which model service
// their AI gateway forwards to. The values are build settings (TOVRA_OPERATOR,
// TOVRA_CONTACT_* and TOVRA_AI_PROVIDER* in CMake); a value left empty reads
// as "not filled in", so no build ships an address nobody reads.

#include <QString>

namespace OperatorInfo {

// The operator's name and contact line for the legal pages.
QString contact();
// One of the Me page's contact values; empty when the operator left it out.
QString kook();
QString wechat();
QString email();
// The model service behind the AI gateway and where it processes the data;
// notFilledIn() when left empty.
QString aiProvider();
QString aiProviderRegion();
// Shown wherever a value was left empty.
QString notFilledIn();

}  // namespace OperatorInfo
