#pragma once
// The guest nickname: "游客·" followed by two to five Chinese characters
// (U+4E00 to U+9FA5), the name a guest ranks and shows up under.

#include <QString>
#include <optional>

inline const QString kGuestNicknamePrefix = QStringLiteral("游客·");
// What the field accepts after the fixed prefix.
inline constexpr int kGuestNicknameMaxChars = 5;

// The field's starting text: the nickname without its first "游客·".
QString guestNicknameFieldText(const QString& nickname);
// The nickname to save from the field's text (trimmed), or nothing when it
// is not two to five Chinese characters.
std::optional<QString> guestNicknameFromField(const QString& text);
// The refusal shown for anything else.
inline const QString kGuestNicknameInvalidText = QStringLiteral("请输入 2-5 个中文");
