#pragma once
// The chat's own controls: ZuZu's round avatar, the waiting indicator, a
// picture from a data URL, the notice box, the round send button and the
// bubble of one message (its text, picture, drafts and deed post). All
// text is plain text.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "assistant/zuzu_actions.h"
#include "widgets/pressable.h"

class MotionValue;
class QVBoxLayout;
class TovraTextView;
class TovraButton;

// The persona's face: a pale accent disc with the sparkle.
class ZuzuAvatar : public QWidget {
    Q_OBJECT
public:
    explicit ZuzuAvatar(int diameter, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
};

// A small spinner and a line of text ("正在想想…", "正在聆听…").
class ZuzuPendingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ZuzuPendingIndicator(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_text;
    MotionValue* m_spin = nullptr;
};

// A picture held as a data URL, decoded once per URL and drawn to cover its
// box; a broken-picture box when the URL does not decode.
class ZuzuLocalImage : public QWidget {
    Q_OBJECT
public:
    ZuzuLocalImage(const QString& dataUrl, int width, int height, QWidget* parent = nullptr);
    void setDataUrl(const QString& dataUrl);
    bool hasPicture() const { return !m_image.isNull(); }
    // The bytes after the first comma, Base64-decoded; empty when there is
    // no comma or the text is not Base64.
    static QByteArray bytesOf(const QString& dataUrl);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_url;
    QImage m_image;
};

// A rounded box with the sparkle and at most two lines; accent or mint.
class ZuzuNotice : public QWidget {
    Q_OBJECT
public:
    enum class Tone { accent, mint };
    ZuzuNotice(const QString& text, Tone tone, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_text;
    Tone m_tone;
};

// The round accent send button; a spinner on a dimmed fill while busy.
class ZuzuSendButton : public Pressable {
    Q_OBJECT
public:
    explicit ZuzuSendButton(QWidget* parent = nullptr);
    void setBusy(bool on);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override { return QSize(38, 38); }

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return 19; }

private:
    bool m_busy = false;
    MotionValue* m_spin = nullptr;
};

// One message. What the user decides on a draft or a post goes out through
// the callbacks; the bubble itself changes nothing.
class ZuzuBubble : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(ZuzuDraftOutcome::Feature, int)> confirm;
        std::function<void(ZuzuDraftOutcome::Feature, int)> discard;
        std::function<void()> confirmAll;
        std::function<void()> discardAll;
        std::function<void()> publish;
    };
    ZuzuBubble(ZuzuMessage message, Actions actions, QWidget* parent = nullptr);
    ZuzuMessage message() const { return m_message; }
    // Shows the message as it stands now.
    void sync();
    // The widest a bubble may be (76 % of the sheet).
    void setMaxBubbleWidth(int w);
    QString shownText() const;

protected:
    bool event(QEvent* e) override;

private:
    void rebuildExtras();
    QString extrasKey() const;

    ZuzuMessage m_message;
    Actions m_actions;
    class ZuzuBubbleBox* m_box = nullptr;
    ZuzuLocalImage* m_image = nullptr;
    TovraTextView* m_text = nullptr;
    ZuzuPendingIndicator* m_pending = nullptr;
    QWidget* m_extras = nullptr;
    QVBoxLayout* m_boxLayout = nullptr;
    QString m_extrasKey;
};
