#pragma once
// The community's round avatar: the picture at a URL (decoded at three times
// the diameter), the assistant's face for its comments, or a fallback
// letter. A tap target only when it has somewhere to go.

#include <QString>

#include "widgets/pressable.h"

class AppImage;

class CommunityAvatar : public Pressable {
    Q_OBJECT
public:
    // assistant: the assistant's face replaces the URL.
    CommunityAvatar(int size, const QString& url, const QString& fallback, bool assistant = false,
                    QWidget* parent = nullptr);
    void setSource(const QString& url, const QString& fallback);
    void setTappable(bool on);
    QString url() const { return m_url; }
    QString fallback() const { return m_fallback; }
    bool showsAssistant() const { return m_assistant; }
    AppImage* image() const { return m_image; }
    QSize sizeHint() const override { return QSize(m_size, m_size); }
    // The first character of a name, or the placeholder for an empty one.
    static QString letterOf(const QString& name, const QString& placeholder = QStringLiteral("?"));

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return m_size / 2.0; }

private:
    int m_size;
    QString m_url, m_fallback;
    bool m_assistant;
    AppImage* m_image = nullptr;
};
