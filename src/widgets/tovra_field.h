#pragma once
// Text input under our own painted frame: the labelled TovraField and the
// search-style TovraTextField. The editing itself (IME, selection,
// copy/paste, undo) is Qt's QLineEdit or QPlainTextEdit.

#include <QString>
#include <QWidget>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

// The frame both fields paint: fill surface2, corners AppRadii::field, a
// border that follows focus and enabled.
class TovraFieldFrame : public QWidget {
    Q_OBJECT
public:
    struct Look {
        double restWidth = 1;
        double focusWidth = 1.6;
        bool restStrong = true;  // line2 at rest (else line)
    };
    explicit TovraFieldFrame(Look look, QWidget* parent = nullptr);
    void setEditor(QWidget* editor) { m_editor = editor; }
    QColor borderColor() const;
    double borderWidth() const;
    bool editorFocused() const;
    // Shows the focused border without focus (the gallery).
    void setPreviewFocused(bool on) {
        m_previewFocus = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    Look m_look;
    QWidget* m_editor = nullptr;
    bool m_previewFocus = false;
};

class TovraField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString hint;
        bool obscure = false;
        int maxLength = 0;  // 0: no limit
        int maxLines = 1;
        bool enabled = true;
        // Off: a field without a label keeps no room for one above its frame.
        bool labelRoom = true;
    };
    explicit TovraField(const Options& o, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& t);
    // The suffix view sits at the end inside the field.
    void setSuffix(QWidget* w);
    // The prefix view sits before the text inside the field (a fixed part
    // of the value that is not edited).
    void setPrefix(QWidget* w);
    void setFieldEnabled(bool on);
    bool isMultiLine() const { return m_options.maxLines >= 2; }
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_multi; }
    TovraFieldFrame* frame() const { return m_frame; }

signals:
    void textChanged(const QString& text);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void restyle();

    Options m_options;
    TovraFieldFrame* m_frame = nullptr;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QWidget* m_suffix = nullptr;
    QWidget* m_prefix = nullptr;
    class QHBoxLayout* m_row = nullptr;
};

class TovraTextField : public QWidget {
    Q_OBJECT
public:
    // icon: a shipped icon name or SVG text; empty for none.
    TovraTextField(const QString& hint, const QString& icon, QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_line; }
    QString text() const;
    TovraFieldFrame* frame() const { return m_frame; }

signals:
    // Enter: the field's action (search).
    void submitted(const QString& text);

protected:
    bool event(QEvent* e) override;

private:
    void restyle();
    TovraFieldFrame* m_frame = nullptr;
    QLineEdit* m_line = nullptr;
    class AppIcon* m_icon = nullptr;
};
