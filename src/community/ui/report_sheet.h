#pragma once
// The sheet that reports a post or a comment: the quoted content, six
// reasons, an optional note and the submit button. It closes with a toast
// once the back end has the report; a failure stays on the sheet as a line.

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include "community/ui/community_hooks.h"

class AccentButton;
class CommunityReportDraft;
class TovraChoiceChip;
class TovraField;
class TovraTextView;

class CommunityReportSheet : public QWidget {
    Q_OBJECT
public:
    explicit CommunityReportSheet(CommunityReportArgs args, QWidget* parent = nullptr);
    CommunityReportDraft* draft() const { return m_draft; }
    QString title() const;
    // Empty when no quote is shown.
    QString quote() const;
    QList<TovraChoiceChip*> chips() const { return m_chips; }
    TovraField* note() const { return m_note; }
    AccentButton* submitButton() const { return m_submit; }
    // The error line's text, empty while hidden.
    QString errorText() const;
    QCoro::Task<> submit();
    // What the whole sheet needs at a width, so it opens without scrolling where it fits.
    int wantedHeight(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(520, heightForWidth(520)); }

private:
    void sync();
    CommunityReportArgs m_args;
    CommunityReportDraft* m_draft;
    QWidget* m_body = nullptr;
    QList<TovraChoiceChip*> m_chips;
    TovraTextView* m_quote = nullptr;
    TovraField* m_note = nullptr;
    TovraTextView* m_error = nullptr;
    AccentButton* m_submit = nullptr;
};

QCoro::Task<> showCommunityReportSheet(QWidget* context, CommunityReportArgs args);
