/*
 * Measures and paints text to check line height, wrapping, cutting and letter spacing. The text is
 * 20 px, and heights are compared exactly wherever the style sets a line height, since the font
 * then has no say in them. Widths depend on the installed font, so they are compared with other
 * measured widths.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "theme/text_style.h"
#include "theme/ui/tovra_context.h"

namespace {
TovraTextStyle style(std::optional<double> height) {
    return TovraContext::body(TovraColors::lightPalette(), {.height = height, .size = 20});
}
}  // namespace

TEST(TovraText, LineHeightSetsTheBoxOfEveryLine) {
    const QString text = QStringLiteral("第一行\n第二行\n第三行");
    // A line is 20 x 1.5 = 30 px, so three take 90; with maxLines at 2 only 60 remain.
    EXPECT_DOUBLE_EQ(TovraText::measure(text, style(1.5), 400).height(), 90);
    EXPECT_DOUBLE_EQ(TovraText::measure(text, style(1.0), 400).height(), 60);
    EXPECT_DOUBLE_EQ(TovraText::measure(text, style(1.5), 400, {.maxLines = 2}).height(), 60);
    // Without a height the font's own line box is used.
    EXPECT_GT(TovraText::measure(text, style(std::nullopt), 400).height(), 40);
}

TEST(TovraText, WrapsToTheWidthAndCutsWithAnEllipsis) {
    const QString text = QStringLiteral("一二三四五六七八九十一二三四五六七八九十");
    const QSizeF one = TovraText::measure(text, style(1.0), 0);
    EXPECT_DOUBLE_EQ(one.height(), 20);  // unbounded: one line
    // Half the width plus 5 px of slack holds ten of the twenty characters, so the text takes two
    // lines of 20 px.
    const QSizeF wrapped = TovraText::measure(text, style(1.0), one.width() / 2 + 5);
    EXPECT_DOUBLE_EQ(wrapped.height(), 40);
    EXPECT_LE(wrapped.width(), one.width() / 2 + 5);

    QImage img(200, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    // The return value is the height used, not that of the rectangle passed in.
    const double used = TovraText::paint(p, QRectF(0, 0, 200, 40), text, style(1.0), {.maxLines = 1});
    p.end();
    EXPECT_DOUBLE_EQ(used, 20);
    // Ink on the first line only, none below it.
    auto inked = [&](int y0, int y1) {
        // Dark pixels on the white image count as ink. Row 20, right at the edge of the line box,
        // is left out of both checks below.
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128) return true;
        return false;
    };
    EXPECT_TRUE(inked(0, 20));
    EXPECT_FALSE(inked(21, 40));
}

TEST(TovraText, LetterSpacingWidensTheLine) {
    TovraTextStyle s = style(1.0);
    const double plain = TovraText::measure("ABCDEFGH", s, 0).width();
    s.letterSpacing = 2;
    // Eight letters at 2 px each add 16; the tolerance leaves room for one gap more or less.
    EXPECT_NEAR(TovraText::measure("ABCDEFGH", s, 0).width(), plain + 16, 2);
}
