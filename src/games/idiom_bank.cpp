/*
 * Tells whether a text meets a needed character in an idiom chain by comparing pinyin readings. A
 * text is reduced to its first character, looked up in a table loaded once from a resource, and
 * narrowed by a small list of overrides; two texts match when they share a reading. The idiom
 * lists are plain data, and none of the matching here consults them. The tables are built on first
 * use and kept for the run.
 */
#include "games/idiom_bank.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace IdiomBank {

// Not a subset of bank(): 画蛇添足, for one, stands only here. The reference is to a static list, so
// callers may keep it.
const QStringList& seeds() {
    static const QStringList list{u"一鸣惊人"_s, u"人山人海"_s, u"画蛇添足"_s, u"守株待兔"_s, u"亡羊补牢"_s, u"掩耳盗铃"_s,
                                  u"刻舟求剑"_s, u"井底之蛙"_s, u"狐假虎威"_s, u"对牛弹琴"_s, u"杯弓蛇影"_s, u"望梅止渴"_s,
                                  u"拔苗助长"_s, u"叶公好龙"_s, u"惊弓之鸟"_s, u"盲人摸象"_s, u"滥竽充数"_s, u"自相矛盾"_s,
                                  u"愚公移山"_s, u"精卫填海"_s, u"胸有成竹"_s, u"水到渠成"_s, u"海阔天空"_s, u"长风破浪"_s};
    return list;
}

// Ordered largely as runs in which an idiom starts with the last character of the one before, as
// in 一鸣惊人, 人山人海, 海阔天空. The list is not a set and its entries are not of one length: 石破天惊 occurs
// twice and 肥水不流外人田 has seven characters.
const QStringList& bank() {
    static const QStringList list{
        u"一鸣惊人"_s, u"人山人海"_s, u"海阔天空"_s, u"空前绝后"_s, u"后来居上"_s, u"上下其手"_s, u"手到擒来"_s, u"来日方长"_s,
        u"长驱直入"_s, u"入木三分"_s, u"分秒必争"_s, u"争先恐后"_s, u"后起之秀"_s, u"秀外慧中"_s, u"中流砥柱"_s, u"蛛丝马迹"_s,
        u"饥不择食"_s, u"石破天惊"_s, u"惊天动地"_s, u"地大物博"_s, u"博古通今"_s, u"今非昔比"_s, u"比翼双飞"_s, u"飞黄腾达"_s,
        u"达官贵人"_s, u"人杰地灵"_s, u"灵机一动"_s, u"动人心弦"_s, u"弦外之音"_s, u"音容笑貌"_s, u"貌合神离"_s, u"离经叛道"_s,
        u"道听途说"_s, u"说一不二"_s, u"二话不说"_s, u"说长道短"_s, u"短兵相接"_s, u"接二连三"_s, u"三心二意"_s, u"意气风发"_s,
        u"发扬光大"_s, u"大器晚成"_s, u"成竹在胸"_s, u"胸有成竹"_s, u"竹报平安"_s, u"安居乐业"_s, u"业精于勤"_s, u"勤能补拙"_s,
        u"拙嘴笨舌"_s, u"舌战群儒"_s, u"儒雅风流"_s, u"流连忘返"_s, u"返璞归真"_s, u"真相大白"_s, u"白手起家"_s, u"家喻户晓"_s,
        u"晓以大义"_s, u"义无反顾"_s, u"顾名思义"_s, u"义正词严"_s, u"严阵以待"_s, u"待字闺中"_s, u"中规中矩"_s, u"矩步方行"_s,
        u"行云流水"_s, u"水到渠成"_s, u"成千上万"_s, u"万无一失"_s, u"失之交臂"_s, u"壁立千仞"_s, u"认祖归宗"_s, u"总而言之"_s,
        u"直抒胸臆"_s, u"亦步亦趋"_s, u"趋之若鹜"_s, u"乌合之众"_s, u"众说纷纭"_s, u"云开见日"_s, u"日新月异"_s, u"异想天开"_s,
        u"开门见山"_s, u"山明水秀"_s, u"秀色可餐"_s, u"餐风露宿"_s, u"宿雨餐风"_s, u"风和日丽"_s, u"李下瓜田"_s, u"天马行空"_s,
        u"空穴来风"_s, u"风平浪静"_s, u"精疲力竭"_s, u"捷足先登"_s, u"登峰造极"_s, u"济济一堂"_s, u"堂堂正正"_s, u"正大光明"_s,
        u"明察秋毫"_s, u"毫不犹豫"_s, u"豫备不虞"_s, u"玉树临风"_s, u"风情万种"_s, u"众所周知"_s, u"执法如山"_s, u"善始善终"_s,
        u"终身大事"_s, u"事在人为"_s, u"为所欲为"_s, u"为民除害"_s, u"害群之马"_s, u"马到成功"_s, u"功成名就"_s, u"就地取材"_s,
        u"材大难用"_s, u"用武之地"_s, u"地久天长"_s, u"长风破浪"_s, u"浪子回头"_s, u"头头是道"_s, u"道法自然"_s, u"燃眉之急"_s,
        u"急功近利"_s, u"例行公事"_s, u"石沉大海"_s, u"海底捞针"_s, u"针锋相对"_s, u"对答如流"_s, u"流芳百世"_s, u"世外桃源"_s,
        u"源远流长"_s, u"长袖善舞"_s, u"舞文弄墨"_s, u"墨守成规"_s, u"规行矩步"_s, u"步步高升"_s, u"升堂入室"_s, u"室雅何须大"_s,
        u"大有可为"_s, u"为富不仁"_s, u"仁至义尽"_s, u"尽心尽力"_s, u"力挽狂澜"_s, u"澜倒波随"_s, u"随遇而安"_s, u"安步当车"_s,
        u"车水马龙"_s, u"龙飞凤舞"_s, u"误入歧途"_s, u"土生土长"_s, u"掌上明珠"_s, u"煮豆燃萁"_s, u"弃暗投明"_s, u"明镜高悬"_s,
        u"悬崖勒马"_s, u"马首是瞻"_s, u"瞻前顾后"_s, u"后生可畏"_s, u"畏首畏尾"_s, u"尾大不掉"_s, u"掉以轻心"_s, u"心花怒放"_s,
        u"放虎归山"_s, u"山高水长"_s, u"长年累月"_s, u"月下老人"_s, u"人定胜天"_s, u"天高地厚"_s, u"厚积薄发"_s, u"发人深省"_s,
        u"省吃俭用"_s, u"用兵如神"_s, u"神机妙算"_s, u"算无遗策"_s, u"策马奔腾"_s, u"腾云驾雾"_s, u"雾里看花"_s, u"哗众取宠"_s,
        u"重整旗鼓"_s, u"故弄玄虚"_s, u"虚怀若谷"_s, u"谷贱伤农"_s, u"浓妆淡抹"_s, u"抹月批风"_s, u"风清月朗"_s, u"狼吞虎咽"_s,
        u"言外之意"_s, u"一帆风顺"_s, u"顺水推舟"_s, u"周而复始"_s, u"始终如一"_s, u"一举两得"_s, u"得心应手"_s, u"手舞足蹈"_s,
        u"蹈常袭故"_s, u"故步自封"_s, u"封官许愿"_s, u"愿者上钩"_s, u"钩深致远"_s, u"远走高飞"_s, u"废寝忘食"_s, u"始乱终弃"_s,
        u"七零八落"_s, u"落井下石"_s, u"石破天惊"_s, u"惊弓之鸟"_s, u"鸟语花香"_s, u"相濡以沫"_s, u"莫可奈何"_s, u"合情合理"_s,
        u"理直气壮"_s, u"壮志凌云"_s, u"云消雾散"_s, u"散兵游勇"_s, u"勇往直前"_s, u"前无古人"_s, u"人言可畏"_s, u"畏葸不前"_s,
        u"前车之鉴"_s, u"鉴往知来"_s, u"来者不拒"_s, u"拒之门外"_s, u"外强中干"_s, u"干将莫邪"_s, u"邪不压正"_s, u"正本清源"_s,
        u"源源不断"_s, u"断章取义"_s, u"义愤填膺"_s, u"膺图受箓"_s, u"鲁鱼亥豕"_s, u"诗中有画"_s, u"话里有话"_s, u"画龙点睛"_s,
        u"井底之蛙"_s, u"挖空心思"_s, u"思贤如渴"_s, u"刻骨铭心"_s, u"心神不定"_s, u"定国安邦"_s, u"邦家之光"_s, u"光阴似箭"_s,
        u"箭在弦上"_s, u"上善若水"_s, u"水落石出"_s, u"出神入化"_s, u"化险为夷"_s, u"夷为平地"_s, u"地平天成"_s, u"成人之美"_s,
        u"美中不足"_s, u"足智多谋"_s, u"谋事在人"_s, u"人才辈出"_s, u"出奇制胜"_s, u"胜券在握"_s, u"握手言欢"_s, u"欢天喜地"_s,
        u"地动山摇"_s, u"摇头晃脑"_s, u"脑满肠肥"_s, u"肥水不流外人田"_s, u"田连阡陌"_s, u"莫衷一是"_s, u"诗情画意"_s, u"益寿延年"_s,
        u"年年有余"_s, u"余音绕梁"_s, u"梁上君子"_s, u"子虚乌有"_s, u"有口无心"_s, u"心旷神怡"_s, u"怡然自得"_s, u"得意洋洋"_s,
        u"洋为中用"_s, u"用尽心机"_s, u"机不可失"_s, u"失而复得"_s, u"得道多助"_s, u"助人为乐"_s, u"乐不可支"_s, u"支离破碎"_s,
        u"碎玉零琼"_s, u"琼楼玉宇"_s, u"羽扇纶巾"_s, u"金石为开"_s, u"开天辟地"_s, u"地覆天翻"_s, u"翻山越岭"_s, u"岭上白云"_s,
        u"云淡风轻"_s, u"轻描淡写"_s, u"谢天谢地"_s, u"滴水穿石"_s, u"食不甘味"_s, u"尾生抱柱"_s, u"柱天踏地"_s, u"地广人稀"_s,
        u"稀世之宝"_s, u"宝刀不老"_s, u"老当益壮"_s, u"壮志凌云"_s, u"云蒸霞蔚"_s, u"蔚然成风"_s, u"风雨无阻"_s, u"阻山带河"_s,
        u"河东狮吼"_s, u"后顾之忧"_s, u"悠然自得"_s, u"得陇望蜀"_s, u"殊途同归"_s, u"归心似箭"_s, u"剑拔弩张"_s, u"张灯结彩"_s,
        u"才华横溢"_s, u"一片丹心"_s, u"心狠手辣"_s, u"拉家带口"_s, u"口若悬河"_s, u"河清海晏"_s, u"晏然自若"_s, u"若无其事"_s,
        u"事半功倍"_s, u"倍道兼行"_s, u"行将就木"_s, u"木已成舟"_s, u"舟车劳顿"_s, u"顿开茅塞"_s, u"塞翁失马"_s, u"马不停蹄"_s,
        u"啼笑皆非"_s, u"费尽心机"_s, u"积少成多"_s, u"多愁善感"_s, u"感同身受"_s, u"受宠若惊"_s, u"惊魂未定"_s, u"定于一尊"_s,
        u"尊师重道"_s, u"道貌岸然"_s, u"然荻读书"_s, u"书香门第"_s, u"低声下气"_s, u"气息奄奄"_s, u"言归于好"_s, u"好事多磨"_s,
        u"磨杵成针"_s, u"针尖对麦芒"_s, u"芒刺在背"_s, u"背水一战"_s, u"战战兢兢"_s, u"兢兢业业"_s, u"业业矜矜"_s, u"矜功自伐"_s,
        u"伐性之斧"_s, u"俯首帖耳"_s, u"二话不说"_s, u"说三道四"_s, u"四面八方"_s, u"方兴未艾"_s, u"艾发衰容"_s, u"容光焕发"_s,
        u"发号施令"_s, u"令行禁止"_s, u"止于至善"_s, u"善男信女"_s, u"女中豪杰"_s, u"接人待物"_s, u"物华天宝"_s, u"宝山空回"_s,
        u"回心转意"_s, u"意味深长"_s, u"畅所欲言"_s, u"言而有信"_s, u"信以为真"_s, u"真知灼见"_s, u"见义勇为"_s, u"为德不卒"_s,
        u"卒章显志"_s, u"志同道合"_s, u"合而为一"_s, u"一往无前"_s, u"前程似锦"_s, u"锦上添花"_s, u"花团锦簇"_s, u"簇锦团花"_s,
        u"花枝招展"_s, u"展翅高飞"_s, u"飞沙走石"_s, u"石火电光"_s, u"光明磊落"_s, u"落落大方"_s, u"方寸已乱"_s, u"乱七八糟"_s,
        u"糟糠之妻"_s, u"妻离子散"_s, u"散马休牛"_s, u"牛郎织女"_s, u"女娲补天"_s, u"天衣无缝"_s, u"缝衣浅带"_s, u"带月披星"_s,
        u"星罗棋布"_s, u"布衣蔬食"_s, u"食古不化"_s, u"化整为零"_s, u"零敲碎打"_s, u"打抱不平"_s, u"平心静气"_s, u"气吞山河"_s,
        u"河奔海聚"_s, u"聚沙成塔"_s, u"塔尖上功德"_s, u"德才兼备"_s, u"备而不用"_s, u"用心良苦"_s, u"苦口婆心"_s, u"心直口快"_s,
        u"快马加鞭"_s, u"鞭长莫及"_s, u"及第成名"_s, u"名落孙山"_s, u"山清水秀"_s, u"秀而不实"_s, u"实事求是"_s, u"是非曲直"_s,
        u"直言不讳"_s, u"讳莫如深"_s, u"深不可测"_s, u"恻隐之心"_s, u"心照不宣"_s, u"宣化承流"_s, u"流星赶月"_s, u"月落星沉"_s,
        u"沉默寡言"_s, u"言简意赅"_s, u"改弦更张"_s, u"仗义执言"_s, u"言必有中"_s, u"中西合璧"_s, u"璧合珠联"_s, u"联翩而至"_s,
    };
    return list;
}

// An entry replaces the dictionary's readings for its character. The spelling must be the table's
// own, such as nv for 女: readings() ignores an entry as a whole if one of its readings is not in
// the dictionary.
const QHash<QChar, QStringList>& overrides() {
    static const QHash<QChar, QStringList> map{
        {u'乐', {u"le"_s, u"yue"_s}}, {u'说', {u"shuo"_s}},  {u'数', {u"shu"_s}},   {u'女', {u"nv"_s}},
        {u'地', {u"di"_s}},           {u'石', {u"shi"_s}},   {u'大', {u"da"_s}},    {u'合', {u"he"_s}},
        {u'种', {u"zhong"_s}},        {u'车', {u"che"_s}},   {u'尾', {u"wei"_s}},   {u'家', {u"jia"_s}},
        {u'趋', {u"qu"_s}},           {u'丁', {u"ding"_s}},  {u'宿', {u"su"_s}},    {u'会', {u"hui"_s}},
        {u'厂', {u"chang"_s}},        {u'落', {u"luo"_s}},   {u'着', {u"zhuo"_s}},
        // The dictionary's diao is a vulgar reading nobody chains by.
        {u'鸟', {u"niao"_s}},
        // Readings heard only in names (郦食其, 万俟, 吐谷浑, 冒顿, 番禺, 秘鲁, 月氏,
        // surnames): a need of 食 is not met by 一.
        {u'食', {u"shi"_s, u"si"_s}}, {u'单', {u"dan"_s}},  {u'仇', {u"chou"_s}}, {u'区', {u"qu"_s}},
        {u'朴', {u"pu"_s, u"po"_s}},  {u'查', {u"cha"_s}},  {u'尉', {u"wei"_s}},  {u'万', {u"wan"_s}},
        {u'句', {u"ju"_s}},           {u'盖', {u"gai"_s}},  {u'秘', {u"mi"_s}},   {u'氏', {u"shi"_s}},
        {u'番', {u"fan"_s}},          {u'员', {u"yuan"_s}}, {u'缪', {u"mou"_s, u"miu"_s}},
        {u'蔚', {u"wei"_s}},          {u'谷', {u"gu"_s}},   {u'顿', {u"dun"_s}},  {u'覃', {u"tan"_s}},
        {u'繁', {u"fan"_s}},          {u'翟', {u"di"_s}},
    };
    return map;
}

namespace {

// One string per character of U+4E00..U+9FA5, its readings joined by spaces.
const QList<QString>& idiomTable() {
    static const QList<QString> rows = [] {
        // 20902 rows, all empty at first, so a character the file does not list has no readings.
        QList<QString> out(0x9FA5 - 0x4E00 + 1);
        QFile f(u":/assets/games/hanzi_pinyin.txt"_s);
        // The empty table is then kept for the run, as the static is filled only once; readings()
        // falls back to the text itself and a character matches only itself.
        if (!f.open(QIODevice::ReadOnly)) return out;
        QTextStream in(&f);
        in.setEncoding(QStringConverter::Utf8);
        QString line;
        while (in.readLineInto(&line)) {
            // A line is one character, a tab and the readings. The length test comes first because
            // line[1] needs two characters; a character stored as two UTF-16 units fails the tab
            // test.
            if (line.size() < 3 || line[1] != u'\t') continue;
            const char16_t c = line[0].unicode();
            // Keeps the index below within the table; 一 is U+4E00 and lands in row 0.
            if (c < 0x4E00 || c > 0x9FA5) continue;
            out[c - 0x4E00] = line.mid(2);
        }
        return out;
    }();
    return rows;
}

}  // namespace

QStringList dictionaryReadings(QChar c) {
    if (c.unicode() < 0x4E00 || c.unicode() > 0x9FA5) return {};
    // Skipping empty parts turns an empty row into an empty list, not a list of one empty string;
    // readings() relies on that to see an unknown character.
    return idiomTable()[c.unicode() - 0x4E00].split(u' ', Qt::SkipEmptyParts);
}

// Looks up the first UTF-16 unit only, so an idiom reads as its first character. An empty list
// comes back only for empty text.
QStringList readings(const QString& text) {
    if (text.isEmpty()) return {};
    const QChar c = text[0];
    const QStringList dict = dictionaryReadings(c);
    // Text without dictionary readings stands for itself, all of it and in lower case, so a need
    // written as "LE" becomes le and is met by a character read le.
    if (dict.isEmpty()) return {text.toLower()};
    const auto it = overrides().constFind(c);
    // With 食 the override leaves shi and si, but only when the dictionary has both; otherwise the
    // dictionary's full list is returned.
    if (it != overrides().cend() &&
        std::all_of(it->cbegin(), it->cend(), [&](const QString& r) { return dict.contains(r); }))
        return *it;
    return dict;
}

QString needLabel(const QString& need) {
    if (need.isEmpty()) return u"—"_s;
    QStringList r = readings(need);
    // One reading needs no hint, so only an ambiguous character gets the brackets.
    if (r.size() <= 1) return need;
    // Sorted so the label does not depend on the order in the table or the override: 乐 with the
    // readings yue and le gives 乐（le/yue）.
    std::sort(r.begin(), r.end());
    return need + u"（"_s + r.join(u'/') + u"）"_s;
}

// One shared reading is enough, and the test gives the same answer with the arguments swapped: 乐
// read le or yue meets a need read yue. If either text is empty the result is false.
bool hitNeed(const QString& c, const QString& need) {
    const QStringList mine = readings(c);
    if (mine.isEmpty()) return false;
    const QStringList needed = readings(need);
    return std::any_of(mine.cbegin(), mine.cend(), [&](const QString& r) { return needed.contains(r); });
}

}  // namespace IdiomBank
