/*
 * Turns the assistant's replies into drafts of tasks, calendar marks and ledger entries, and
 * writes them to their stores once the user confirms. systemContext() teaches the model the
 * command formats and supplies current data; handleReply() cuts the commands out of a finished
 * reply and parks them on the message as waiting drafts. confirm() and confirmDraft() run write()
 * and turn its outcomes into receipt text, while dismiss() and discardDraft() let drafts go
 * unwritten. These four act only while the message's draftState is waiting, which keeps a draft
 * from being handled twice.
 */
#include "assistant/zuzu_actions.h"

#include <QStringList>
#include <exception>

#include "assistant/assistant_calendar.h"
#include "ledger/ledger_dates.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_store.h"
#include "todo/todo_store.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

const QString ZuzuActions::kEmptyReply = u"我刚刚走神了，再问我一次吧。"_s;
// Also serves as a marker: confirm() and confirmDraft() compare the message text with it to tell a
// placeholder from the model's own words, and replace it.
const QString ZuzuActions::kDraftsOnly = u"帮你拟好了，确认后才会记下。"_s;
const QString ZuzuActions::kClosedDrafts = u"对话关掉前没来得及确认，这次什么都没记下。"_s;
const QString ZuzuActions::kDismissed = u"好的，这些先不记。"_s;

namespace {

// The planner's command lines; the planner's own reader drops the same.
bool isTodoCommand(const QString& line) { return line.contains(u"[[TODO]]") || line.contains(u"[[TODO-UPDATE]]"); }

// Drops each command line whole, including other words on that line. Calendar lines and ledger
// blocks stay in for the readers that follow.
QString withoutTodoCommands(const QString& reply) {
    QStringList kept;
    for (const QString& line : reply.split(u'\n'))
        if (!isTodoCommand(line)) kept.append(line);
    return kept.join(u'\n').trimmed();
}

// Rethrows the stored exception to recover its type, so the pointer must not be null. An exception
// with an empty message falls through to the general text, so a failed receipt still gives a
// reason.
QString reasonOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AiException& e) {
        return e.message;
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        if (!what.isEmpty()) return what;
    } catch (...) {
    }
    return u"网络有点不稳，稍后再试。"_s;
}

}  // namespace

// Built once and reused. The rules refer to 【当前账本数据】 and 【当前日历标记】 by name, so those headings must
// match the ones systemContext() writes. The command tags and JSON keys are likewise a contract
// with the reply readers. The closing newline, together with the join in systemContext(), leaves a
// blank line before the data.
QString ZuzuActions::rulesText() {
    static const QString text = QStringList{
        u"你是 ZuZu。除了聊天，你还能直接帮用户把三类事记进 App：待办、收支账单、倒数日/纪念日。"_s,
        u"写入类动作只在用户明确要求时执行；只是聊天、查询或分析时不要输出任何指令。"_s,
        QString(),
        u"【待办】"_s,
        u"你是 ZuZu，待办助手。你的名字固定是 ZuZu，不要自称其他名字。"_s,
        u"你可以帮用户创建任务、拆解任务、总结今天、查询待办、给建议。"_s,
        u"回答要求："_s,
        u"1. 客观、简短，先给结论。不奉承、不夸张、不使用\"太棒了\"\"你真厉害\"这类话术。"_s,
        u"2. 总结今天时只依据提供的待办数据，不推测用户没写的内容；数据不足就直说。"_s,
        u"3. 当用户要求创建任务时，在正文末尾追加一行创建指令，格式严格如下："_s,
        uR"([[TODO]]{"title":"任务名","kind":"task","at":"2026-11-08 18:00","category":"学习","days":[],"time":"20:00","note":"","subtasks":[]})"_s,
        u"kind 只能是 reminder / task / habit / quick。用户没给时间就用 quick 且 at 为 null。"_s,
        u"创建指令必须单独一行，不要放进代码块。一次最多创建 5 条。"_s,
        u"4. 用户只是查询或聊天时，不要输出创建指令。"_s,
        u"5. 当用户要给已有任务补备注或改时间时，在正文末尾追加一行更新指令，格式严格如下："_s,
        uR"([[TODO-UPDATE]]{"title":"已有任务的标题（必须与待办数据里的标题完全一致）","note":"要补充的备注","at":"2026-11-08 18:00"})"_s,
        u"只需给出要改的字段；只是补备注时不要带 at。更新指令同样单独一行、不要放进代码块。"_s,
        u"6. 用户说「给 XX 加备注」「把 XX 改到几点」时，用更新指令，不要再创建一条同名任务。"_s,
        QString(),
        u"【记账】"_s,
        u"记账助手规则："_s,
        u"1. 只有用户明确让你记账、并且说清楚了金额时才输出 ledger 块；用户只是问花了多少、查账、聊消费观时不要记。"_s,
        u"2. 用户让你记一笔时，先在正文用一句话确认金额与分类，再在回复末尾输出一个 ledger 代码块："_s,
        u"```ledger"_s,
        uR"({"entries":[{"kind":"expense","amount":18.5,"category":"餐饮","note":"咖啡","at":"2026-11-09 08:30"}]})"_s,
        u"```"_s,
        u"3. ledger 块只放用户明确说过的账；amount 用元；kind 只能是 expense / income；category 只能从【当前账本数据】的可用分类里选，判断不了用「其他」；没说时间用现在的时间。"_s,
        u"4. 用户没说金额时先用一句话问清楚，不要编造，也不要输出 ledger 块。"_s,
        u"5. 系统会按 ledger 块直接写入账本并给回执；不要在正文里说「请你确认」。"_s,
        u"6. 除了代码块，不要在正文里重复 JSON。"_s,
        u"【倒数日 / 纪念日】"_s,
        u"日历助手规则："_s,
        u"1. 用户要记倒数日或纪念日时，先用一句话回应，再在末尾单独一行追加创建指令："_s,
        uR"([[CAL]]{"title":"纪念日名称","date":"2026-12-05","kind":"countdown","yearly":false,"note":""})"_s,
        u"2. kind 只能是 countdown 或 anniversary："_s,
        u"   - countdown（倒数日）：还没到的日子，用户关心「还有多少天」，如生日、考试、旅行、发布日；"_s,
        u"   - anniversary（纪念日）：已经发生的起点，用户关心「已经多少天 / 第几年」，如在一起、结婚、入职纪念。"_s,
        u"3. date 用 yyyy-MM-dd：倒数日填目标日，纪念日填起始日（必须是过去的日期）。"_s,
        u"4. 生日、周年这类每年都会再来的加 \"yearly\":true；一次性目标加 \"yearly\":false。"_s,
        u"5. 用户没给年份时不要编造：倒数日按【当前日历标记】里的今天推算下一次日期；纪念日缺起始年份就先用一句话问清楚，不要输出指令。"_s,
        u"6. 创建指令必须单独一行，不要放进代码块，一次最多创建 5 个；用户只是查询有哪些日子时不要输出指令。"_s,
    }.join(u'\n') + u'\n';
    return text;
}

QString ZuzuActions::goodDeedContext() {
    return u"用户今天抽到了下签或下下签，正通过分享一件今天做过的好事来转运。请温柔地接住这件事、肯定对方，不要说教、不要追问隐私；2~4 句，口语化。"_s;
}

QString ZuzuActions::systemContext(bool goodDeed, const QDateTime& now) {
    // The good-deed chat gets neither the command rules nor any store data, and the stores are not
    // even started for it.
    if (goodDeed) return goodDeedContext();
    TodoStore& todo = TodoStore::instance();
    LedgerStore& ledger = LedgerStore::instance();
    AssistantCalendar& calendar = AssistantCalendar::current();
    // Started, not awaited: a store still loading offers what it holds.
    todo.ensureInit();
    ledger.ensureInit();
    calendar.ensureInit();

    // One month key feeds the budgets, entries, plan and summary, so the figures given to the
    // model belong to the same month.
    const QString month = LedgerDates::monthKey(now);
    const QString todoText = TodoAi::contextFor(todo.moods(), now, todo.streak(), todo.tasks());
    const QString ledgerText =
        LedgerAi::contextFor(ledger.categoryBudgets(month), ledger.categories(), ledger.entriesInMonth(month), month, now,
                             ledger.planFor(month), ledger.recentEntries(5), ledger.summaryFor(month));
    const QString calendarText = calendar.contextFor(calendar.marks(), now);
    return QStringList{
        rulesText(),
        u"【当前待办数据】\n"_s + todoText,
        u"【当前账本数据】\n"_s + ledgerText,
        u"【当前日历标记】\n"_s + calendarText,
    }.join(u'\n');
}

// Settles a finished reply in place. When open is false nobody is left to confirm, so drafts are
// discarded rather than kept waiting. Nothing is written to a store here in either case.
void ZuzuActions::handleReply(ZuzuChatMessage& message, bool open) {
    message.pending = false;
    if (message.text.isEmpty()) {
        if (open) message.text = kEmptyReply;
        return;
    }
    // The chain: planner lines, then calendar lines, then ledger blocks,
    // each reader getting what the one before left.
    const TodoReply todo = TodoAi::parseReply(message.text, TodoStore::instance().tasks());
    // The planner's reader words a receipt when nothing else is left; no
    // task exists yet, so the chat keeps the plain remaining text.
    const QString afterTodo = todo.drafts.isEmpty() ? todo.text : withoutTodoCommands(message.text);
    const CalendarParsedReply cal = AssistantCalendar::current().parseReply(afterTodo);
    const LedgerParsedReply ledger = LedgerAi::parseReply(cal.text, LedgerStore::instance().categories());

    // The limits stated in the prompt are not relied on; each list is cut to its own maximum.
    // Commands beyond it have already left the text and do not come back.
    ZuzuDrafts drafts;
    drafts.todos = todo.drafts.mid(0, kMaxTodos);
    drafts.marks = cal.drafts.mid(0, kMaxMarks);
    drafts.entries = ledger.drafts.mid(0, kMaxEntries);
    const QString rest = ledger.text.trimmed();

    // Words left after the commands are shown as they are. With no words but some drafts, the text
    // says that nothing was recorded; with neither, the empty-reply line stands in so the bubble
    // isn't blank.
    if (!open) {
        message.text = rest.isEmpty() && !drafts.isEmpty() ? kClosedDrafts : rest;
        if (message.text.isEmpty()) message.text = kEmptyReply;
        message.drafts = {};
        message.draftState = ZuzuDraftState::none;
        return;
    }
    if (!drafts.isEmpty()) {
        message.drafts = drafts;
        message.draftState = ZuzuDraftState::waiting;
        // settleZuzuDrafts() reads outcomes to choose between done and dismissed, so a new set of
        // drafts must start with none.
        message.outcomes.clear();
        message.text = rest.isEmpty() ? kDraftsOnly : rest;
        return;
    }
    // If the readers left nothing and produced no drafts, the original text stays, so the message
    // doesn't turn blank.
    if (!rest.isEmpty() && rest != message.text) message.text = rest;
}

ZuzuChatSession::OnDone ZuzuActions::replyHandler(QPointer<ZuzuChatSession> session) {
    // The body never suspends, so reading the captured session is sound. If a co_await is added,
    // copy session into a local first: captures live in the closure, not in the coroutine frame. A
    // session that is gone counts as closed, and the message is still settled.
    return [session](ZuzuMessage message) -> QCoro::Task<> {
        handleReply(*message, session && session->isOpen());
        if (session) session->notify();
        co_return;
    };
}

// An expense with category 餐饮 and note " 咖啡 " reads 支出, the amount, then " · 餐饮 · 咖啡". A blank
// note is left out together with its separator.
QString ZuzuActions::ledgerReceipt(LedgerKind kind, qint64 cents, const QString& categoryName, const QString& note) {
    QString s = (kind == LedgerKind::expense ? u"支出 "_s : u"收入 "_s) + ledgerMoney(cents) + u" · "_s + categoryName;
    if (!note.trimmed().isEmpty()) s += u" · "_s + note.trimmed();
    return s;
}

// Each line carries the draft's position within its own list, which is the index confirmDraft()
// and discardDraft() expect. Taking a draft out shifts the later ones: of tasks 0, 1 and 2,
// removing 1 turns the old 2 into 1. Lines must therefore be rebuilt after each removal.
QList<ZuzuDraftLine> ZuzuActions::draftLines(const ZuzuDrafts& drafts) {
    using F = ZuzuDraftOutcome::Feature;
    QList<ZuzuDraftLine> out;
    for (int i = 0; i < drafts.todos.size(); ++i) {
        const TodoDraft& d = drafts.todos[i];
        QString label = d.title.trimmed();
        if (d.at.isValid()) label += u" · "_s + d.at.toString(u"M月d日 HH:mm"_s);
        out.append({F::todo, i, d.update ? u"改待办"_s : u"待办"_s, label});
    }
    for (int i = 0; i < drafts.marks.size(); ++i) {
        const CalendarMarkDraft& d = drafts.marks[i];
        const QString kind = d.kind == CalendarMarkKind::anniversary ? u"纪念日"_s : u"倒数日"_s;
        out.append({F::calendar, i, u"日历"_s,
                    d.title.trimmed() + u" · "_s + d.date.date().toString(u"yyyy年M月d日"_s) + u" · "_s + kind +
                        (d.yearly ? u" · 每年"_s : QString())});
    }
    LedgerStore& ledger = LedgerStore::instance();
    for (int i = 0; i < drafts.entries.size(); ++i) {
        const LedgerDraft& d = drafts.entries[i];
        // The same lookup as in write(), so the preview names the category by the rule that the
        // saved entry follows.
        const LedgerCategory category = ledger.categoryOf(d.categoryId, d.kind);
        out.append({F::ledger, i, u"记账"_s,
                    ledgerReceipt(d.kind, d.amountCents, category.name, d.note) + u" · "_s +
                        d.occurredAt.toString(u"M月d日 HH:mm"_s)});
    }
    return out;
}

// The drafts stay on the message; it is the change of state that stops a later confirm from
// writing them.
void ZuzuActions::dismiss(ZuzuChatMessage& message) {
    if (message.draftState != ZuzuDraftState::waiting) return;
    message.draftState = ZuzuDraftState::dismissed;
    message.text += u"\n\n"_s + kDismissed;
}

// Takes its own copy of the drafts, so changes to the message during a suspended save don't affect
// the loops. A store that throws yields a failed outcome and the remaining drafts still run.
// Drafts with a blank title or an amount below one cent are skipped with no outcome, so the result
// can be shorter than the input, or empty.
QCoro::Task<QList<ZuzuDraftOutcome>> ZuzuActions::write(ZuzuDrafts drafts) {
    QList<ZuzuDraftOutcome> outcomes;
    using F = ZuzuDraftOutcome::Feature;

    // Tasks, one at a time so each is reported on its own.
    TodoStore& todo = TodoStore::instance();
    for (const TodoDraft& d : drafts.todos.mid(0, kMaxTodos)) {
        const QString title = d.title.trimmed();
        if (title.isEmpty()) continue;
        try {
            // An update naming no task writes nothing and is passed over.
            if (!TodoAi::writeDrafts(todo, {d}).isEmpty()) outcomes.append({F::todo, title, true, {}});
        } catch (...) {
            outcomes.append({F::todo, title, false, reasonOf(std::current_exception())});
        }
    }

    // Marks, each saved and awaited before the next.
    AssistantCalendar& calendar = AssistantCalendar::current();
    // Read once, so the day labels in the receipts are counted from the same moment even if a save
    // takes a while.
    const QDateTime now = Clock::now();
    // Keeps ids apart when several new marks fall in the same millisecond: two marks at 5 ms
    // become cal-5000-0 and cal-5000-1.
    int counter = 0;
    for (const CalendarMarkDraft& d : drafts.marks.mid(0, kMaxMarks)) {
        const QString title = d.title.trimmed();
        if (title.isEmpty()) continue;
        CalendarMark mark;
        bool found = false;
        // The first mark with the same trimmed title lends its id and creation time, so the draft
        // is saved under the existing mark's identity. Date, kind, yearly flag and note come from
        // the draft and are not merged with the old values.
        for (const CalendarMark& m : calendar.marks())
            if (m.title.trimmed() == title) {
                mark.id = m.id;
                mark.createdAt = m.createdAt;
                found = true;
                break;
            }
        if (!found) {
            mark.id = u"cal-"_s + QString::number(Clock::nowMs() * 1000) + u'-' + QString::number(counter++);
            mark.createdAt = Clock::nowMs();
        }
        mark.title = title;
        mark.date = d.date.date();
        mark.kind = d.kind;
        mark.yearly = d.yearly;
        mark.note = d.note.trimmed();
        // Built before the save and used when it succeeds; a failed mark is reported by its bare
        // title, without a day label.
        const QString receipt = title + u"（"_s + CalendarDates::labelFor(mark, now) + u"）"_s;
        std::exception_ptr failure;
        try {
            QCoro::Task<> saving = calendar.saveMark(mark);
            co_await std::move(saving);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) outcomes.append({F::calendar, title, false, reasonOf(failure)});
        else outcomes.append({F::calendar, receipt, true, {}});
    }

    // Ledger entries.
    LedgerStore& ledger = LedgerStore::instance();
    for (const LedgerDraft& d : drafts.entries.mid(0, kMaxEntries)) {
        // Catches zero and negative amounts before they reach the ledger.
        if (d.amountCents < 1) continue;
        const LedgerCategory category = ledger.categoryOf(d.categoryId, d.kind);
        const QString receipt = ledgerReceipt(d.kind, d.amountCents, category.name, d.note);
        try {
            // Stores the id of the category that was looked up, not the draft's own, so the entry
            // agrees with the name in the receipt.
            ledger.addEntry(d.amountCents, category.id, d.kind, d.note, d.occurredAt, LedgerSource::zuzu);
            outcomes.append({F::ledger, receipt, true, {}});
        } catch (...) {
            outcomes.append({F::ledger, receipt, false, reasonOf(std::current_exception())});
        }
    }
    co_return outcomes;
}

// Groups saved labels by feature and puts failures last with their reasons. Two saved tasks and
// one failed mark give two lines: "已加入待办：买菜、跑步" and "没能保存：生日（…）". No outcomes give an empty list,
// for which the callers supply their own wording.
QStringList ZuzuActions::receiptLines(const QList<ZuzuDraftOutcome>& outcomes) {
    using F = ZuzuDraftOutcome::Feature;
    QStringList todos, marks, entries, failed;
    for (const auto& o : outcomes) {
        if (!o.saved) {
            failed.append(o.label + u"（"_s + o.error + u"）"_s);
            continue;
        }
        (o.feature == F::todo ? todos : o.feature == F::calendar ? marks : entries).append(o.label);
    }
    QStringList receipts;
    if (!todos.isEmpty()) receipts.append(u"已加入待办："_s + todos.join(u"、"_s));
    if (!marks.isEmpty()) receipts.append(u"已加入日历："_s + marks.join(u"、"_s));
    if (!entries.isEmpty()) receipts.append(u"已记账："_s + entries.join(u"；"_s));
    if (!failed.isEmpty()) receipts.append(u"没能保存："_s + failed.join(u"；"_s));
    return receipts;
}

QCoro::Task<> ZuzuActions::confirm(ZuzuMessage message) {
    if (!message || message->draftState != ZuzuDraftState::waiting) co_return;
    // Set before the first suspension, so a second tap or a dismissal during the save finds the
    // message no longer waiting and returns. Store failures come back as outcomes, so the message
    // still reaches done when saves fail.
    message->draftState = ZuzuDraftState::confirming;
    QCoro::Task<QList<ZuzuDraftOutcome>> writing = write(message->drafts);
    const QList<ZuzuDraftOutcome> outcomes = co_await std::move(writing);
    bool anySaved = false;
    for (const auto& o : outcomes) anySaved = anySaved || o.saved;
    QStringList receipts = receiptLines(outcomes);
    if (receipts.isEmpty()) receipts.append(u"没有可以记下的内容。"_s);
    // Appended rather than assigned, to keep outcomes from drafts that confirmDraft() handled
    // earlier on this message.
    message->outcomes += outcomes;
    message->draftState = ZuzuDraftState::done;
    QString base = message->text.trimmed();
    // The placeholder promises a later confirmation, so it can't stay. With one saved task the
    // text becomes "已经帮你记下了。", a blank line and the receipt; if nothing was saved, the receipts
    // stand alone.
    if (base == kDraftsOnly) base = anySaved ? u"已经帮你记下了。"_s : QString();
    message->text = base.isEmpty() ? receipts.join(u'\n') : base + u"\n\n"_s + receipts.join(u'\n');
}

namespace {

// Takes one draft out of the message; empty drafts when the index is stale.
ZuzuDrafts takeZuzuDraft(ZuzuDrafts& drafts, ZuzuDraftOutcome::Feature feature, int index) {
    using F = ZuzuDraftOutcome::Feature;
    // The feature matches one branch at most, so the result holds a single draft or none. Callers
    // test it with isEmpty() before changing the state.
    ZuzuDrafts one;
    if (feature == F::todo && index >= 0 && index < drafts.todos.size()) one.todos.append(drafts.todos.takeAt(index));
    if (feature == F::calendar && index >= 0 && index < drafts.marks.size()) one.marks.append(drafts.marks.takeAt(index));
    if (feature == F::ledger && index >= 0 && index < drafts.entries.size())
        one.entries.append(drafts.entries.takeAt(index));
    return one;
}

// The message has no drafts left: done when something was decided on, else let go.
void settleZuzuDrafts(ZuzuChatMessage& message) {
    // Drafts that remain go back to waiting, which also ends the confirming state set by
    // confirmDraft().
    if (!message.drafts.isEmpty()) {
        message.draftState = ZuzuDraftState::waiting;
        return;
    }
    // No outcomes means that the drafts were discarded or skipped by write(). A failed save does
    // leave an outcome, so such a message ends as done, not dismissed.
    if (message.outcomes.isEmpty()) {
        message.draftState = ZuzuDraftState::dismissed;
        message.text += u"\n\n"_s + ZuzuActions::kDismissed;
    } else {
        message.draftState = ZuzuDraftState::done;
    }
}

}  // namespace

QCoro::Task<> ZuzuActions::confirmDraft(ZuzuMessage message, ZuzuDraftOutcome::Feature feature, int index) {
    if (!message || message->draftState != ZuzuDraftState::waiting) co_return;
    // Taken out before the save starts. A stale index returns here with the state still waiting
    // and nothing changed. A draft whose save fails is not put back; its receipt carries the
    // reason.
    const ZuzuDrafts one = takeZuzuDraft(message->drafts, feature, index);
    if (one.isEmpty()) co_return;
    // Blocks other actions on this message during the save, while the list positions have already
    // shifted.
    message->draftState = ZuzuDraftState::confirming;
    QCoro::Task<QList<ZuzuDraftOutcome>> writing = write(one);
    const QList<ZuzuDraftOutcome> outcomes = co_await std::move(writing);
    QStringList receipts = receiptLines(outcomes);
    if (receipts.isEmpty()) receipts.append(u"没有可以记下的内容。"_s);
    message->outcomes += outcomes;
    QString base = message->text.trimmed();
    if (base == kDraftsOnly) base.clear();
    // A single newline lets receipts stack as drafts are confirmed one by one: the first replaces
    // the placeholder, and the next goes on the line below it.
    message->text = base.isEmpty() ? receipts.join(u'\n') : base + u"\n"_s + receipts.join(u'\n');
    settleZuzuDrafts(*message);
}

// Writes nothing and adds no outcome. Discarding the last draft settles the message: dismissed if
// nothing was recorded before, done if an earlier draft left an outcome.
void ZuzuActions::discardDraft(ZuzuChatMessage& message, ZuzuDraftOutcome::Feature feature, int index) {
    if (message.draftState != ZuzuDraftState::waiting) return;
    if (takeZuzuDraft(message.drafts, feature, index).isEmpty()) return;
    settleZuzuDrafts(message);
}
