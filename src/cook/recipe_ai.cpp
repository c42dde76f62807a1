/*
 * Asks the AI service for a recipe as JSON and turns the reply into a checked draft. generate
 * sends prompt and systemText, then hands the answer to parse, which is lenient about value types
 * and surrounding text but refuses a reply without a name, an ingredient or a step. The cuisine
 * and dish type lists serve both sides: prompt offers them as the allowed values and match maps
 * the answer back onto them. Keys in the prompt's skeleton and those read by parse must therefore
 * stay the same.
 */
#include "cook/recipe_ai.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "assistant/ai_service.h"
#include "toolkit/ordered_json.h"

using namespace Qt::StringLiterals;

const QStringList& cookCuisines() {
    static const QStringList t{u"中式"_s, u"意式"_s, u"日式"_s, u"韩式"_s, u"泰式"_s, u"墨西哥菜"_s, u"美式"_s,
                               u"法式"_s, u"西班牙菜"_s, u"印度菜"_s, u"希腊菜"_s, u"越南菜"_s, u"地中海菜"_s,
                               u"中东菜"_s, u"土耳其菜"_s, u"英式"_s, u"德式"_s, u"巴西菜"_s, u"加勒比菜"_s};
    return t;
}

const QStringList& cookDishTypes() {
    static const QStringList t{u"凉菜"_s, u"早餐"_s, u"面食"_s, u"米饭"_s, u"主菜"_s, u"肉类"_s,
                               u"海鲜"_s, u"素菜"_s, u"沙拉"_s, u"配菜"_s, u"蘸酱与酱汁"_s, u"汤类"_s,
                               u"小吃"_s, u"烘焙"_s, u"甜点"_s, u"饮品"_s, u"其他"_s};
    return t;
}

namespace {

// Accepts any JSON type, because a reply may hold a number where text was asked for: an amount of
// 2 becomes the text 2 instead of being lost.
QString draftText(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            return {};
        case QJsonValue::Bool:
            return v.toBool() ? u"true"_s : u"false"_s;
        case QJsonValue::Double: {
            const double d = v.toDouble();
            // Whole numbers print without exponent or decimals. The limit keeps the cast inside
            // qint64 and excludes infinity.
            if (d == std::floor(d) && std::abs(d) < 1e15) return QString::number(qint64(d));
            return QString::number(d, 'g', QLocale::FloatingPointShortest);
        }
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

QString textOf(const QJsonValue& v) { return draftText(v).trimmed(); }

int clampNumber(const QJsonValue& v, int lo, int hi) {
    // Clamped as qint64 before narrowing; casting first could wrap a huge number into the allowed
    // range.
    return int(std::clamp<qint64>(RecipeAi::number(v), lo, hi));
}

}  // namespace

qint64 RecipeAi::number(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = std::round(v.toDouble());  // halves away from zero
        if (!std::isfinite(d)) return 0;
        // The qint64 maximum rounds up to 2^63 as a double, one past what fits, so the comparison
        // must include equality or the cast below would overflow.
        if (d >= double(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
        if (d <= double(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    // Takes the first run of digits in a text: 约15分钟 gives 15 and 10-15分钟 gives 10. Text without
    // digits gives 0.
    static const QRegularExpression digits(u"-?[0-9]+"_s);
    const QString text = (v.isNull() || v.isUndefined()) ? u"null"_s : draftText(v);
    const auto m = digits.match(text);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const qint64 n = m.captured().toLongLong(&ok);
    // Digits too long for qint64 give 0, whereas a JSON number that is too large stops at the
    // limit.
    return ok ? n : 0;
}

std::optional<QString> RecipeAi::match(const QStringList& options, const QString& value) {
    // Every option contains the empty text, so without this check a missing value would match the
    // first option.
    if (value.isEmpty()) return std::nullopt;
    // An exact match goes first, as the loop below returns the first option in list order that
    // overlaps: 中式家常菜 gives 中式.
    if (options.contains(value)) return value;
    for (const QString& o : options)
        if (value.contains(o) || o.contains(value)) return o;
    return std::nullopt;
}

QString RecipeAi::systemText() {
    return u"你是 Tovra 的食谱整理助手，只做一件事：把用户的做饭需求整理成结构清晰、能照着做的家常食谱。"_s + u'\n' +
           u"只输出严格 JSON，不要代码块，不要解释，不要多余文字。"_s;
}

QString RecipeAi::prompt(const QString& text) {
    // Shows the model the exact shape parse reads. The group words main and season matter, since
    // parse looks for season to recognise a seasoning.
    const OrderedJson skeleton = OrderedJson::object({
        {"name", "菜名"},
        {"emoji", "一个食物 emoji"},
        {"cuisine", "菜系"},
        {"dishType", "类型"},
        {"prepMin", 10},
        {"cookMin", 15},
        {"servings", 2},
        {"calories", 300},
        {"tags", OrderedJson::array({"快手", "家常"})},
        {"note", "一句实用小贴士"},
        {"ingredients", OrderedJson::array({OrderedJson::object({{"name", "番茄"}, {"amount", "2个"}, {"group", "main"}}),
                                            OrderedJson::object({{"name", "盐"}, {"amount", "适量"}, {"group", "season"}})})},
        {"steps", OrderedJson::array({OrderedJson::object({{"text", "先做什么"}, {"timer", 0}}),
                                      OrderedJson::object({{"text", "再做什么"}, {"timer", 180}})})},
    });
    return QStringList{
        u"请把下面的需求整理成一份食谱，严格按这个 JSON 结构输出："_s,
        skeleton.toJsonString(),
        QString(),
        u"规则："_s,
        u"1. cuisine 只能是："_s + cookCuisines().join(u"、"_s) + u"。"_s,
        u"2. dishType 只能是："_s + cookDishTypes().join(u"、"_s) + u"。"_s,
        u"3. ingredients 至少 3 样，amount 用「2个」「150克」「1汤匙」「半颗」「适量」这类写法；主料 group 用 main，调料 group 用 season，season 至少 1 条。"_s,
        u"4. steps 3 到 8 步，按操作顺序写完整；timer 是该步骤需要计时的秒数，不需要就写 0。"_s,
        u"5. prepMin、cookMin 单位是分钟，servings 是几人份，calories 是每 100g 大致千卡（不确定就给合理估计）。"_s,
        u"6. tags 给 2 到 4 个简短标签，不重复 cuisine 和 dishType。"_s,
        u"7. note 只写一句，不要换行。"_s,
        u"8. 菜名要具体、口语化，不要「美味佳肴」这类空话。"_s,
        QString(),
        u"用户需求："_s + text.trimmed(),
    }
        .join(u'\n');
}

std::optional<RecipeDraft> RecipeAi::parse(const QString& reply) {
    // Cutting from the first opening brace to the last closing one drops any greeting or code
    // fence around the object. A stray brace in that surrounding text makes the JSON invalid, and
    // the reply is refused.
    const qsizetype open = reply.indexOf(u'{');
    const qsizetype close = reply.lastIndexOf(u'}');
    if (open < 0 || close < 0 || open >= close) return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.mid(open, close - open + 1).toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();

    RecipeDraft d;
    d.name = textOf(o.value(u"name"_s));
    if (d.name.isEmpty()) return std::nullopt;

    // toArray gives an empty array for a missing or mistyped value, so such a reply ends at the
    // isEmpty check below.
    for (const QJsonValue& e : o.value(u"ingredients"_s).toArray()) {
        if (!e.isObject()) continue;
        const QJsonObject io = e.toObject();
        RecipeDraftIngredient ing;
        ing.name = textOf(io.value(u"name"_s));
        if (ing.name.isEmpty()) continue;
        ing.amount = textOf(io.value(u"amount"_s));
        const QString g = draftText(io.value(u"group"_s)).toLower();
        // Everything not recognised as a seasoning becomes main, so a draft never has the group
        // aux. Matching by part also accepts variants such as Seasoning or 调料类.
        const bool season = g.contains(u"season"_s) || g.contains(u"调料"_s) || g.contains(u"酱"_s);
        ing.group = season ? u"season"_s : u"main"_s;
        d.ingredients.append(ing);
    }
    if (d.ingredients.isEmpty()) return std::nullopt;
    // Runs after the empty check, so the added salt cannot make a reply without ingredients pass.
    // It ensures each draft has at least one seasoning.
    if (std::none_of(d.ingredients.cbegin(), d.ingredients.cend(),
                     [](const RecipeDraftIngredient& i) { return i.group == u"season"_s; }))
        d.ingredients.append({u"盐"_s, u"适量"_s, u"season"_s});

    for (const QJsonValue& e : o.value(u"steps"_s).toArray()) {
        RecipeDraftStep step;
        // Unlike an ingredient, a step may also be a plain string; its timer then keeps the
        // default.
        if (e.isObject()) {
            step.text = textOf(e.toObject().value(u"text"_s));
            // Seconds, at most one day.
            step.timer = clampNumber(e.toObject().value(u"timer"_s), 0, 86400);
        } else {
            step.text = textOf(e);
        }
        if (step.text.isEmpty()) continue;
        d.steps.append(step);
    }
    if (d.steps.isEmpty()) return std::nullopt;

    if (o.value(u"tags"_s).isArray())
        for (const QJsonValue& t : o.value(u"tags"_s).toArray()) {
            const QString tag = textOf(t);
            if (!tag.isEmpty()) d.tags.append(tag);
        }

    d.emoji = textOf(o.value(u"emoji"_s));
    if (d.emoji.isEmpty()) d.emoji = u"🍳"_s;
    // An unknown cuisine stays empty, while an unknown dish type falls back to 其他, itself one of
    // the listed types.
    d.cuisine = match(cookCuisines(), textOf(o.value(u"cuisine"_s))).value_or(QString());
    d.dishType = match(cookDishTypes(), textOf(o.value(u"dishType"_s))).value_or(u"其他"_s);
    d.prepMin = clampNumber(o.value(u"prepMin"_s), 0, 600);
    d.cookMin = clampNumber(o.value(u"cookMin"_s), 0, 600);
    // A missing or unreadable value reads as 0, which the lower bound turns into one serving; the
    // times and calories stay at 0.
    d.servings = clampNumber(o.value(u"servings"_s), 1, 20);
    d.calories = clampNumber(o.value(u"calories"_s), 0, 5000);
    d.note = textOf(o.value(u"note"_s));
    return d;
}

// text is taken by value, so the coroutine owns its copy. Failures of the request pass through to
// the caller unchanged; a reply that parse refuses becomes an AiException with a text asking the
// user to rephrase.
QCoro::Task<RecipeDraft> RecipeAi::generate(QString text) {
    const QString message = prompt(text);
    QCoro::Task<QString> pending = AiService::completeContent(OrderedJson(message), kMaxTokens, systemText(), kTemperature);
    const QString answer = co_await std::move(pending);
    std::optional<RecipeDraft> draft = parse(answer);
    if (!draft) throw AiException(u"AI 没整理好，换个说法再试一次"_s);
    co_return *draft;
}
