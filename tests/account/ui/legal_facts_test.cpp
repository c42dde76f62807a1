// The legal texts state facts the code decides: the way to delete an account,
// the answer time, the recording limit, what is synced and who receives what.
// Each is checked against the code it describes.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "account/operator_info.h"
#include "account/ui/legal_page.h"
#include "account/ui/me_page.h"
#include "calendar/calendar_store.h"
#include "community/voice_recorder.h"
#include "kei/kei_store.h"
#include "ledger/ledger_store.h"
#include "mbti/mbti_store.h"
#include "state/synced_document.h"
#include "support/app_state_fixture.h"
#include "todo/todo_store.h"

namespace {

// Every text of a document: summary, paragraphs and table cells.
QStringList allTexts(const LegalDocument& d) {
    // Section titles are left out; the tables' header rows are included.
    QStringList out{d.summary};
    for (const LegalSection& s : d.sections) {
        out += s.paragraphs;
        for (const QStringList& row : s.table) out += row;
    }
    return out;
}

// Finds a section by its exact title. The result refers into d, so d has to outlive it. A missing
// title is recorded as a failure without stopping the test, and the caller carries on with an
// empty section.
const LegalSection& section(const LegalDocument& d, const QString& title) {
    for (const LegalSection& s : d.sections)
        if (s.title == title) return s;
    // Static because it is returned by reference.
    static const LegalSection none;
    ADD_FAILURE() << "no section " << title.toStdString();
    return none;
}

// Returns the first paragraph with this lead. If there is none, the failure is recorded here and
// the empty result makes the caller's contains() checks fail too.
QString paragraphStarting(const LegalSection& s, const QString& lead) {
    for (const QString& p : s.paragraphs)
        if (p.startsWith(lead)) return p;
    ADD_FAILURE() << "no paragraph " << lead.toStdString() << " in " << s.title.toStdString();
    return {};
}

class LegalFactsTest : public tovra::test::AppStateFixture {};

// Collects the row names the texts send the reader to and looks each one up on a real MePage, so
// renaming a row without changing the texts fails here.
TEST_F(LegalFactsTest, EveryMePagePathNamesARowTheMePageHas) {
    MePage page;
    for (LegalDoc doc : {LegalDoc::terms, LegalDoc::privacy}) {
        const LegalDocument& d = legalDocument(doc);
        static const QRegularExpression path(QStringLiteral("「我的 → ([^」]+)」"));
        // A set, so a path mentioned several times is looked up once.
        QSet<QString> named;
        for (const QString& text : allTexts(d))
            for (auto it = path.globalMatch(text); it.hasNext();) named.insert(it.next().captured(1));
        // Also keeps the loop below from passing on an empty set, should the pattern stop matching
        // the texts.
        EXPECT_TRUE(named.contains(kMeDeleteAccountTitle)) << d.title.toStdString();
        for (const QString& row : named) EXPECT_TRUE(page.row(row)) << d.title.toStdString() << ": " << row.toStdString();
    }
    EXPECT_TRUE(page.row(kMeDeleteAccountTitle));
}

TEST(LegalFacts, BothDocumentsGiveTheOneAnswerTime) {
    static const QRegularExpression days(QStringLiteral("(\\d+) 个工作日"));
    for (LegalDoc doc : {LegalDoc::terms, LegalDoc::privacy}) {
        const LegalDocument& d = legalDocument(doc);
        int found = 0;
        for (const QString& text : allTexts(d)) {
            // The vague "a reasonable time" may not stand in for the figure anywhere.
            EXPECT_FALSE(text.contains(QStringLiteral("合理时间"))) << text.toStdString();
            // Counts matches, not texts: a paragraph giving the figure twice adds two to found.
            for (auto it = days.globalMatch(text); it.hasNext(); ++found)
                EXPECT_EQ(it.next().captured(1).toInt(), kLegalAnswerWorkingDays) << text.toStdString();
        }
        // The reports (terms) and the requests (privacy) both get the figure.
        EXPECT_GE(found, 2) << d.title.toStdString();
    }
}

TEST(LegalFacts, TheMicrophoneIsDescribedAsTheRecorderWorks) {
    const QString mic = paragraphStarting(section(legalDocument(LegalDoc::privacy), QStringLiteral("设备权限")),
                                          QStringLiteral("麦克风"));
    // Built from the recorder's own constant, so changing the limit without changing the text
    // fails here.
    EXPECT_TRUE(mic.contains(QStringLiteral("最长 %1 秒").arg(VoiceRecorder::kLimitSeconds))) << mic.toStdString();
    EXPECT_TRUE(mic.contains(QStringLiteral("再点一次结束"))) << mic.toStdString();
    // Recording ends with a second tap, so wording about holding the button down must not appear.
    EXPECT_FALSE(mic.contains(QStringLiteral("按住"))) << mic.toStdString();
}

TEST_F(LegalFactsTest, EverySyncedDocumentIsNamedWhereTheSyncIsExplained) {
    // The stores that mirror a document to the account register it when made.
    TodoStore::instance();
    LedgerStore::instance();
    CalendarStore::instance();
    MbtiStore::store();
    KeiStore::store();
    const QString sync = paragraphStarting(section(legalDocument(LegalDoc::privacy), QStringLiteral("我们收集的信息")),
                                           QStringLiteral("同步："));
    // One for each of the five stores made above. Without this check an empty list would pass the
    // loop unnoticed.
    ASSERT_GE(SyncedDocumentCore::documents().size(), 5);
    for (SyncedDocumentCore* d : SyncedDocumentCore::documents()) {
        const QString title = d->config().title;
        // A title equal to the config's default means the store never set its own. The preference
        // key in the message tells which one it is.
        EXPECT_NE(title, SyncedDocumentConfig{}.title) << d->config().prefKey.toStdString();
        EXPECT_TRUE(sync.contains(title)) << title.toStdString();
    }
}

// The same fact appears in three paragraphs of two sections, and each has to agree with the
// others.
TEST(LegalFacts, TheCardCollectionIsStoredUnderTheAccountNotOnlyHere) {
    const LegalSection& s = section(legalDocument(LegalDoc::privacy), QStringLiteral("我们收集的信息"));
    EXPECT_TRUE(paragraphStarting(s, QStringLiteral("随账号保存的数据：")).contains(QStringLiteral("卡面收藏")));
    // On this device only while signed out.
    EXPECT_TRUE(paragraphStarting(s, QStringLiteral("保存在本机的数据：")).contains(QStringLiteral("未登录时的卡面收藏")));
    // The deletion list names it with the rest of the account's data.
    EXPECT_TRUE(paragraphStarting(section(legalDocument(LegalDoc::privacy), QStringLiteral("存储与安全")),
                                  QStringLiteral("账号数据保存至"))
                    .contains(QStringLiteral("卡面收藏")));
}

TEST(LegalFacts, TheRecipientsTableNamesEachServiceAndWhetherDataLeavesTheCountry) {
    const LegalSection& s = section(legalDocument(LegalDoc::privacy), QStringLiteral("第三方与共享"));
    // The header and at least one recipient. This also guards the first() and last() calls below.
    ASSERT_GE(s.table.size(), 2);
    // The column order matters: further down, first() is read as the recipient and last() as
    // whether the data leaves the country.
    EXPECT_EQ(s.table.first(), (QStringList{QStringLiteral("接收方"), QStringLiteral("用途"), QStringLiteral("发送的数据"),
                                            QStringLiteral("是否出境")}));
    QStringList names;
    // Starts at 1 to skip the header row.
    for (qsizetype i = 1; i < s.table.size(); ++i) {
        // Checked before the cells are read, so a short row stops the test instead of shifting its
        // columns.
        ASSERT_EQ(s.table[i].size(), 4);
        for (const QString& cell : s.table[i]) EXPECT_FALSE(cell.trimmed().isEmpty());
        names << s.table[i].first();
    }
    // One string to search, so a service is found even when its cell holds more than the bare
    // name, as the AI row does.
    const QString joined = names.join(u'|');
    for (const char* service : {"Open-Meteo", "wttr.in", "BigDataCloud", "AI 模型服务"})
        EXPECT_TRUE(joined.contains(QString::fromUtf8(service))) << service;
    // The model service is the build's setting, left unfilled in this build.
    EXPECT_EQ(s.table.last().first(), QStringLiteral("AI 模型服务：") + OperatorInfo::aiProvider());
    // The model service has to stay the last row, because both checks find it by position.
    EXPECT_EQ(s.table.last().last(), OperatorInfo::aiProviderRegion());
    EXPECT_EQ(OperatorInfo::aiProvider(), OperatorInfo::notFilledIn());
}

}  // namespace
