/*
 * Builds a centred, scrollable column with an emoji, a heading and a shortened copy of the error
 * details. The full text stays in the member behind details(), so only the label is cut. Child
 * widgets belong to the widget tree and need no clean-up here.
 */
#include "app/friendly_error.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

FriendlyError::FriendlyError(const QString& details, QWidget* parent) : QWidget(parent), m_details(details) {
    setObjectName(QStringLiteral("friendlyError"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With no sideways scrolling, long lines have to wrap, which the details label's word wrap
    // does; a small window scrolls vertically instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setAlignment(Qt::AlignCenter);
    col->setSpacing(0);

    auto* emoji = new QLabel(QStringLiteral("🍊"), body);
    QFont ef = emoji->font();
    ef.setPixelSize(36);
    emoji->setFont(ef);
    emoji->setAlignment(Qt::AlignCenter);
    col->addWidget(emoji);
    col->addSpacing(8);

    auto* heading = new QLabel(QStringLiteral("页面加载出了点问题"), body);
    heading->setObjectName(QStringLiteral("friendlyErrorHeading"));
    QFont hf = heading->font();
    hf.setPixelSize(20);
    hf.setBold(true);
    heading->setFont(hf);
    heading->setAlignment(Qt::AlignCenter);
    col->addWidget(heading);
    col->addSpacing(6);

    // The details may come from anywhere: plain text, at most 8 lines.
    QStringList lines = details.split(QLatin1Char('\n'));
    QString shown = details;
    // Twelve lines become the first eight with the ellipsis right after the eighth; exactly eight
    // lines stay unchanged.
    if (lines.size() > 8) shown = lines.mid(0, 8).join(QLatin1Char('\n')) + QStringLiteral("…");
    auto* text = new QLabel(shown, body);
    text->setObjectName(QStringLiteral("friendlyErrorDetails"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    QFont tf = text->font();
    tf.setPixelSize(11);
    text->setFont(tf);
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    text->setPalette(pal);
    // The line limit does not bound wrapped text, so the height is capped too: a line spacing of
    // 14 gives 14 * 1.5 * 8 = 168 pixels.
    text->setMaximumHeight(int(QFontMetrics(tf).lineSpacing() * 1.5 * 8));
    col->addWidget(text);

    scroll->setWidget(body);
    outer->addWidget(scroll);
}
