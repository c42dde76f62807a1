#pragma once
// The sixteen-type test page ("/mbti"): the intro with the history, the quiz
// in groups of four on a seven-point scale, and the result report with its
// calibration, audit, AI insight, sections and share card. The rules sit in
// MbtiPageController; this page shows them and forwards input.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "mbti/mbti_page_controller.h"
#include "widgets/pressable.h"

class MotionValue;
class TovraButton;
class TovraLabel;
class TovraProgressBar;
class MbtiShareCard;
namespace MbtiUi {
class MbtiFrame;
}

// One point of the scale: a circle with its number.
class MbtiScaleCircle : public Pressable {
    Q_OBJECT
public:
    MbtiScaleCircle(const QString& itemId, int point, QWidget* parent = nullptr);
    int point() const { return m_point; }
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return width() / 2.0; }
    bool event(QEvent* e) override;

private:
    int m_point;
    bool m_selected = false;
};

// Seven circles spread over the row's width; left and right move between them.
class MbtiScaleRow : public QWidget {
    Q_OBJECT
public:
    explicit MbtiScaleRow(const QString& itemId, QWidget* parent = nullptr);
    void setAnswer(std::optional<int> point);
    const QList<MbtiScaleCircle*>& circles() const { return m_circles; }
    double diameter() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(7 * 28, 44); }

signals:
    void picked(int point);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QList<MbtiScaleCircle*> m_circles;
};

class MbtiPage : public QWidget {
    Q_OBJECT
public:
    // A page that loads its own bank and library; the test loads nothing and
    // waits for setContent on the controller.
    explicit MbtiPage(bool loadContent = true, QWidget* parent = nullptr);
    MbtiPageController* controller() const { return m_controller; }
    MbtiUi::MbtiFrame* frame() const { return m_frame; }
    MbtiShareCard* shareCard() const;

    QCoro::Task<> shareResult();
    // The close button of the quiz: asks before answers are dropped.
    QCoro::Task<> confirmQuit();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void rebuild();
    void buildIntro();
    void buildQuiz();
    void buildResult();
    void refreshQuiz();
    void refreshResultState();
    void fillAiCard();
    void close();
    QCoro::Task<> runSubmit();

    MbtiPageController* m_controller;
    MbtiUi::MbtiFrame* m_frame;
    QPointer<MbtiShareCard> m_shareCard;
    // Quiz views kept across answers.
    QList<MbtiScaleRow*> m_rows;
    QPointer<TovraLabel> m_answered;
    QPointer<TovraProgressBar> m_progress;
    QPointer<TovraButton> m_next;
    // Result views refreshed in place.
    QPointer<QWidget> m_aiHost;
    QPointer<TovraButton> m_shareButton;
    bool m_guarded = false;
    bool m_rebuilding = false;
    MbtiPageController::Phase m_shownPhase = MbtiPageController::Phase::intro;
    QString m_shownRecord;
};
