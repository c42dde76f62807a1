#pragma once
// The account's face in the shell and on the Me page.

#include <QString>
#include <QWidget>

class AppImage;

// The signed-in user's avatar picture, or the first letter of the name ("友"
// for an empty one), or the person icon when signed out.
class TovraAccountAvatar : public QWidget {
    Q_OBJECT
public:
    struct Look {
        int size = 38;
        double radius = 11;  // size / 2 for a circle
        int decodeWidth = 114;
        double iconSize = 18;
        double letterSize = 16;
        bool border = false;
        // Shown instead of the person icon while signed out, when set.
        QString guestText = {};
    };
    explicit TovraAccountAvatar(const Look& look, QWidget* parent = nullptr);
    // What the fallback shows now: the letter, or empty for the person icon.
    QString fallbackText() const;
    AppImage* image() const { return m_image; }
    void refresh();
    QSize sizeHint() const override { return QSize(m_look.size, m_look.size); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Look m_look;
    AppImage* m_image = nullptr;
    QString m_url;
};
