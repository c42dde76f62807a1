// Paint cost of a 1440 x 900 sheet holding 40 mixed controls (glass cards
// with shadows, buttons, fields, chips) on the offscreen raster, one full
// frame per iteration; and one frame of a card under its pressed scale.
#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "theme/fonts.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/figures.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

namespace {

// The colour is looked up at each paint, so a theme applied after the sheet was built still
// reaches the background.
class Page : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TovraContext::c(this).bg);
    }
};

struct Sheet {
    Sheet() {
        page.resize(1440, 900);
        auto* grid = new QGridLayout(&page);
        grid->setContentsMargins(40, 40, 40, 40);
        grid->setSpacing(24);
        for (int i = 0; i < 40; ++i) {
            QWidget* w = nullptr;
            // The remainder picks the kind of control and also the column, so each of the five
            // columns holds eight of one kind. Control 7 is a field in row 1, column 2.
            switch (i % 5) {
            case 0: {
                auto* card = new TovraCard(new QLabel(QStringLiteral("卡片 %1").arg(i)));
                card->setTappable(true);
                card->setPadding(QMargins(16, 12, 16, 12));
                w = card;
                // Control 0 is a card, so this pointer is set by the time the constructor ends,
                // and BM_PressedScaleFrame can use it unchecked.
                if (!pressed) pressed = card;
                break;
            }
            // The indices 1, 6, 11 up to 36 give the remainders 1, 6, 4, 2, 0, 5, 3 and 1, so
            // seven style values appear, one of them twice.
            case 1: w = new TovraButton(QStringLiteral("保存"), TovraButtonStyle(i % 7)); break;
            case 2: w = new TovraField({.label = QStringLiteral("名称"), .hint = QStringLiteral("请输入")}); break;
            case 3: w = new TovraChip(QStringLiteral("标签 %1").arg(i)); break;
            case 4: w = new AccentButton(QStringLiteral("确定")); break;
            }
            grid->addWidget(w, i / 5, i % 5);
        }
        page.show();
        QApplication::processEvents();
        // Taken after the events have run, because the layout may make the window larger than the
        // size asked for.
        frame = QImage(page.size(), QImage::Format_ARGB32_Premultiplied);
    }
    Page page;
    TovraCard* pressed = nullptr;
    QImage frame;
};

}  // namespace

// The argument 0 or 1 becomes the flag for the theme. Both runs save to the same file name, so the
// picture of the later run stays.
static void BM_FullSheetFrame(benchmark::State& state) {
    Sheet s;
    TovraContext::applyAppTheme(state.range(0) != 0);
    for (auto _ : state) {
        QPainter p(&s.frame);
        s.page.render(&p);
    }
    s.frame.save(QStringLiteral("controls_bench_sheet.png"));
}
BENCHMARK(BM_FullSheetFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_PressedScaleFrame(benchmark::State& state) {
    Sheet s;
    TovraContext::applyAppTheme(false);
    s.pressed->setPreviewState(Pressable::Hovered | Pressable::Pressed);
    // Has to follow the state change, so that motion started by it is settled too and the loop
    // paints a card at rest in its pressed state.
    Motion::settleAll();
    // The card's own rectangle with its shadow room: what one frame repaints.
    const QRect area = s.pressed->geometry().marginsAdded(s.pressed->bleed().toMargins());
    for (auto _ : state) {
        QPainter p(&s.frame);
        // The region limits painting to the card's area, and the same corner as target offset puts
        // the pixels where a full render would.
        s.page.render(&p, area.topLeft(), QRegion(area));
    }
}
BENCHMARK(BM_PressedScaleFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installTovraFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
