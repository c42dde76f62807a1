#pragma once
// A text held in the form it came in: a QString, or its UTF-8 bytes. Each
// form is made the other only when asked, so a large text (a synced
// document's base of 20 MB) goes from a merge to the preferences and back
// to the next merge without becoming a QString of 40 MB and bytes again.

#include <QByteArray>
#include <QString>

class HeldText {
public:
    HeldText() = default;
    HeldText(QString text) : m_text(std::move(text)) {}
    // Valid UTF-8 only.
    static HeldText ofUtf8(QByteArray utf8) {
        HeldText t;
        t.m_utf8 = std::move(utf8);
        t.m_asUtf8 = true;
        return t;
    }
    bool isEmpty() const { return m_asUtf8 ? m_utf8.isEmpty() : m_text.isEmpty(); }
    bool heldAsUtf8() const { return m_asUtf8; }
    QByteArray toUtf8() const { return m_asUtf8 ? m_utf8 : m_text.toUtf8(); }
    QString toString() const { return m_asUtf8 ? QString::fromUtf8(m_utf8) : m_text; }
    friend bool operator==(const HeldText& a, const HeldText& b) {
        if (a.m_asUtf8 == b.m_asUtf8) return a.m_asUtf8 ? a.m_utf8 == b.m_utf8 : a.m_text == b.m_text;
        return a.toUtf8() == b.toUtf8();
    }

private:
    QString m_text;
    QByteArray m_utf8;
    bool m_asUtf8 = false;
};
