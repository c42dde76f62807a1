// The user agreement and the privacy policy, as shipped with the app.
#include "account/ui/legal_page.h"

#include "account/operator_info.h"
#include "account/ui/me_page.h"
#include "assistant/zuzu_good_deed.h"
#include "community/voice_recorder.h"

namespace {

// "「我的 → …」": a row of the Me page, by its title.
QString mePath(const QString& row) { return QStringLiteral("「我的 → ") + row + QStringLiteral("」"); }
// Both documents take the promised time from here, so changing kLegalAnswerWorkingDays changes
// each promise together. With 15 it yields "15 个工作日内". It is only the middle of a sentence: the
// caller adds the verb after it, 处理 for reports and 答复 for questions.
QString answerTime() { return QStringLiteral("%1 个工作日内").arg(kLegalAnswerWorkingDays); }

// Builds the agreement as plain data; the page decides how it looks. A section carries no number
// of its own: LegalPage numbers them by position, so inserting or moving one renumbers those after
// it. None of these sections has a table, so each initializer stops after its paragraphs and the
// table member keeps its empty default.
LegalDocument terms() {
    LegalDocument d;
    d.title = QStringLiteral("用户协议");
    // Shown in the box with the accent bar, above the first section. It restates rules from the
    // sections below, so a change to reporting, blocking or account deletion there has to be
    // checked against this sentence too.
    d.summary = QStringLiteral(
        "注册或使用 Tovra 即表示你同意本协议。社区内容零容忍违法违规与辱骂攻击；你可以随时举报、拉黑或注销账号。");
    // Each entry is a title and then a braced list of paragraphs. Neighbouring string literals
    // inside one QStringLiteral join into a single paragraph, and + splices in values known only
    // at run time. A comma starts a new paragraph, so a comma typed where + belongs still compiles
    // but breaks a sentence in two. Titles passed to mePath as constants follow a renamed row; 黑名单
    // is spelled out here and has to be edited by hand.
    d.sections = {
        {QStringLiteral("服务内容"),
         {QStringLiteral(
             "Tovra 是一款面向个人日常生活的桌面应用，提供社区、小游戏、菜谱日记、天气、每日签、计划、账本、纪念日、专注"
             "与性格测试等功能。其中社区发帖与评论、排行榜、云端同步等功能需要登录后使用。AI 助手与天气依赖外部服务，可能因网络、"
             "服务商维护或其他原因暂时不可用，届时应用会如实提示，本地记录不受影响。")}},
        {QStringLiteral("账号"),
         {QStringLiteral(
             "注册需要提供手机号或邮箱、昵称和密码，请妥善保管你的账号与密码，不要告诉他人。你可以随时退出登录；也可以在") +
         mePath(kMeDeleteAccountTitle) +
         QStringLiteral("中输入密码确认后永久注销账号。注销后，账号及与之关联的个人数据会被删除且无法恢复，如需再次使用"
                        "须重新注册。")}},
        {QStringLiteral("社区规范（零容忍）"),
         {QStringLiteral(
              "你在社区发布的文字、图片、语音与评论应当合法、友善。禁止发布以下内容：违反法律法规的信息；色情、赌博、毒品、"
              "暴力或恐怖相关内容；辱骂、歧视、骚扰、人身攻击；散布谣言、诈骗或恶意营销；侵犯他人隐私、肖像、名誉或知识产权"
              "的内容；垃圾信息与刷屏。"),
          QStringLiteral(
              "我们对上述内容零容忍：一经发现，可不经通知删除内容、限制功能或停用账号；涉嫌违法的内容将依法向有关部门报告。"),
          QStringLiteral(
              "匿名发布不代表可以不守规则：其他用户看不到匿名帖子的昵称，但服务器会保留处理举报所必需的归属信息。")}},
        {QStringLiteral("举报与拉黑"),
         {QStringLiteral(
              "每条帖子与评论都有「举报」入口，可选择垃圾广告、辱骂攻击、低俗色情、违法违规、侵犯隐私等原因。我们会在收到举报后") +
              answerTime() + QStringLiteral("处理。"),
          QStringLiteral(
              "拉黑某个昵称后，本设备上将不再显示该用户的帖子、评论与消息；拉黑只在本设备生效。匿名昵称每次都随机生成，"
              "因此对匿名内容更适合使用举报。黑名单保存在本设备，可在") + mePath(QStringLiteral("黑名单")) +
              QStringLiteral("中解除。"),
          QStringLiteral("请勿滥用举报与拉黑来骚扰他人；恶意举报同样违反本协议。")}},
        {QStringLiteral("内容授权"),
         {QStringLiteral(
             "你发布的内容，其权利仍归你所有。为了提供服务，你授予运营者一项非独占的许可，用于在 Tovra 内提供、展示、存储、"
             "转码与备份这些内容。你删除内容或注销账号后，该许可随之终止，法律要求保留的情形除外。")}},
        {QStringLiteral("AI 与娱乐内容"),
         {QStringLiteral(
             "AI 助手 ZuZu 的对话、每日签与各类小游戏仅供娱乐与参考，不构成医疗、法律、财务、心理等任何专业建议。AI 生成的"
              "内容可能有误，请自行判断。请不要向 AI 发送身份证号、银行卡号、密码等敏感个人信息。"),
          QStringLiteral(
              "性格测试与关系测试的结果只供你了解和探索自己，不是心理测评，也不能作为诊断、治疗、招聘或其他重要决定的"
              "依据。")}},
        {QStringLiteral("游戏与排行榜"),
         {QStringLiteral(
             "请公平游戏，不要使用外挂、脚本或篡改成绩。我们可以删除明显异常的成绩，并可禁止相关账号或设备参与排行榜。")}},
        {QStringLiteral("知识产权"),
         {QStringLiteral(
             "Tovra 的界面、文字、图标、图片与程序代码归运营者或相应权利人所有。未经许可，不得复制、反向工程、拆解代码或用于"
             "商业用途。应用中使用的第三方游戏、字体与开源组件，遵循其各自的许可协议。")}},
        {QStringLiteral("第三方链接与资源"),
         {QStringLiteral(
             "资源页等页面可能提供外部网站与电脑工具的下载链接，这些内容由第三方提供，请你自行判断其安全性与适用性。在法律允许"
             "的范围内，运营者不对第三方内容承担责任。")}},
        {QStringLiteral("服务变更与责任"),
         {QStringLiteral(
             "为维护、升级或合规需要，我们可能调整、暂停或终止部分服务，并尽量提前在应用内告知。在法律允许的范围内，对于不可"
             "抗力、第三方服务故障或因你违反本协议造成的损失，运营者不承担责任。")}},
        {QStringLiteral("法律适用与争议"),
         {QStringLiteral(
             "本协议适用中华人民共和国法律。因本协议产生的争议，双方应先友好协商；协商不成的，可向运营者所在地有管辖权的人民"
             "法院提起诉讼。")}},
        {QStringLiteral("联系我们"),
         {QStringLiteral("对本协议、举报处理或注销账号有任何疑问，请联系发布此版本 Tovra 的运营者。联系方式：") +
          legalContact() + QStringLiteral("。我们会在收到后") + answerTime() + QStringLiteral("答复。")}},
    };
    // The contact line and the other spliced values are fixed in the text by now. legalDocument
    // keeps this result, so a later change to one of them would not show up in the page.
    return d;
}

// Same shape as terms(), but one section also has a table. The text states concrete facts about
// the rest of the app: what is stored and where, which services receive which data, what deleting
// an account removes. A change to any such behaviour needs a matching edit here.
LegalDocument privacy() {
    LegalDocument d;
    d.title = QStringLiteral("隐私政策");
    // Names the features that send or record data, so the reader meets them before the sections
    // that go into detail.
    d.summary = QStringLiteral(
        "我们不出售你的个人信息，当前未接入广告或第三方统计 SDK。使用社区、AI、天气与语音功能前，请阅读本政策。");
    // The policy points to its own parts by name: 联系我们 is said to stand at the end, the AI
    // paragraph sends the reader to the table under 第三方与共享, and a table cell points back to AI 功能.
    // Renaming or moving one means fixing those mentions. The table's first row is its header and
    // each row has four cells. The longest cells of the second and third columns pass 24
    // characters, so LegalTable gives both its largest stretch, 24.
    d.sections = {
        {QStringLiteral("引言"),
         {QStringLiteral(
             "Tovra 由个人运营者开发和运营，运营者的联系方式见文末「联系我们」。本政策说明我们收集哪些信息、为什么收集、"
             "存放在哪里、如何删除，以及你如何行使自己的权利。")}},
        {QStringLiteral("我们收集的信息"),
         {QStringLiteral(
              "账号信息：手机号或邮箱、昵称与密码。密码在服务器上只以加盐的单向哈希保存，无法直接还原出原密码，但过于简单的"
              "密码仍可能被猜中，请使用不易猜到的密码；头像与生日为选填。登录凭据只保存在你电脑系统自带的凭据保管库（钥匙串）"
              "中，不以明文写入应用文件；系统没有凭据保管库时，登录只在本次运行期间有效。"),
          QStringLiteral(
              "社区内容：你发布的帖子、图片、语音、评论与点赞。匿名发布时，其他用户看不到你的昵称，但服务器会保留归属信息，"
              "以便处理举报。"),
          QStringLiteral(
              "随账号保存的数据：登录后，计划（待办、每日复盘与心情记录）、账本、纪念日与倒数日、每日打卡与回签、性格测试与"
              "关系测试的答题记录和结果，菜谱、做饭日记、冰箱与购物清单，以及卡面收藏、抽卡机会、当天的签卡和计入抽卡机会的"
              "游戏局数，都会保存到你的账号，方便在多台设备上使用。这些内容默认仅你自己可见，只有你主动发布到菜谱广场的菜谱"
              "才会公开。"),
          QStringLiteral(
              "同步：计划、账本、日历（纪念日与倒数日）、MBTI 测试档案与十二系测试档案在本机保留一份与账号最后一次一致的副本，"
              "用来合并多台设备的改动。两台设备改了同一条内容时，被替换的那一版保存在本机，可在") +
              mePath(QStringLiteral("找回被替换的内容")) +
              QStringLiteral("中恢复。退出登录时若还有改动没能同步，你可以选择把它们留在本机，下次登录同一账号时继续同步，"
                             "其他人登录时看不到它们。"),
          QStringLiteral(
              "保存在本机的数据：应用把本机数据存放在应用配置目录里的一个 SQLite 数据库中，包括随机生成的游客编号、主题与外观"
              "设置、通知开关、天气城市与坐标、搜索记录、游戏最好成绩与进度、本地黑名单、未登录时的卡面收藏与抽卡机会、番茄钟"
              "设置与专注记录、你为 ZuZu 设置的性格，以及登录后个人资料与各项同步数据在本机的副本。你导入的白噪音音频和自己"
              "设置的首页背景图片存放在应用数据目录中；头像、帖子与背景等图片的缓存和下载的更新包存放在缓存目录中。"),
          QStringLiteral(
              "位置信息：你没有手动选择城市时，应用会请求系统定位来显示当地天气；系统定位不可用、超时或你拒绝了定位权限时，"
              "应用会改用你的 IP 地址估算大致所在的城市。如果不希望应用读取位置或按 IP 估算，请在天气里手动选择城市，此后"
              "只有你点「使用当前定位」或「定位并刷新」时才会再次定位。位置只用于天气。"),
          QStringLiteral(
              "AI 功能：只有在你使用某项 AI 功能时，相应内容才会经由 Tovra 的 AI 网关转发给大语言模型服务（见「第三方与"
              "共享」中的表格）：与 ZuZu 聊天时你发的文字与图片，以及它帮你记事所需的今天的任务数与完成数、今天未完成任务的"
              "标题、时间与备注、未来 7 天任务的标题、连续完成天数与今天的心情，本月账本概况、预算与最近几笔账，纪念日与"
              "倒数日；计划页今日复盘所用的任务完成情况、心情与专注时长；账本分析所用的账目与预算，以及你上传识别的支付截图；"
              "菜谱助手所用的菜谱内容；两项测试的个性化解读所用的各维度得分；每日签解读所用的签文、日期与连续打卡天数；转运时"
              "分享的好事文字与截图（用于审核）；成语接龙与飞花令中的成语和诗句。我们不会把你的手机号、邮箱或登录凭据发给 AI。"),
          QStringLiteral(
              "游戏数据：昵称或游客编号、分数、排行榜、在「正在玩」页面显示的进度，以及每日游戏抽签的结果。"),
          QStringLiteral(
              "每日签：当天抽到的签、改签的使用情况，以及你分享给 ZuZu 的好事。登录时，好事通过审核后会先生成一条"
              "「今日好事：…」的帖子（含你发的图片），只有你点「") + ZuzuGoodDeed::kShareLabel +
              QStringLiteral("」后才会公开发布到社区；不点就不会发布。")}},
        {QStringLiteral("设备权限"),
         {QStringLiteral("位置：用于获取当地天气。"),
          QStringLiteral("麦克风：用于录制社区帖子与评论的语音消息。点录音按钮开始、再点一次结束，每段最长 %1 秒；只在录音时使用。")
              .arg(VoiceRecorder::kLimitSeconds),
          QStringLiteral(
              "图片与文件：用于设置头像，为帖子、评论、菜谱封面和菜谱步骤配图，在与 ZuZu 聊天时发送图片（包括转运时的好事"
              "截图），识别支付截图，更换首页背景，以及导入白噪音音频；只读取你主动选择的文件。桌面版不使用摄像头，「拍照」"
              "同样是从电脑里选择图片。"),
          QStringLiteral(
              "通知：桌面版不使用系统通知，也没有推送。计划提醒、番茄钟与做饭计时等只在应用运行时以窗口内的提示出现，可在"
              "「我的」的「通知提醒」开关中关闭。")}},
        {QStringLiteral("使用目的"),
         {QStringLiteral("我们收集的信息只用于提供上述功能、保障服务安全、处理举报，以及在你主动使用时生成 AI 回复。"),
          QStringLiteral("我们不会据此建立广告画像，也不会出售你的个人信息。")}},
        {QStringLiteral("第三方与共享"),
         {QStringLiteral(
              "除运营者自己的服务器外，应用只在你使用相应功能时，把下表中的数据直接发给这些服务。标为境外的服务位于中国境外，"
              "发给它们的数据会因此出境。"),
          QStringLiteral(
              "AI 请求先到 Tovra 的 AI 网关，再由网关转发给下表中的模型服务；请不要发送身份证号、银行卡号或密码。"),
          QStringLiteral("网页搜索：你在全局搜索里选择网页搜索时，搜索词会在你的浏览器中交给必应（Bing）。"),
          QStringLiteral("设备权限由操作系统管理，你可以随时在系统设置中开启或关闭。"),
          QStringLiteral("除法律法规要求或为保护用户与公众安全所必需外，我们不会与其他任何第三方共享你的信息。")},
         {{QStringLiteral("接收方"), QStringLiteral("用途"), QStringLiteral("发送的数据"), QStringLiteral("是否出境")},
          {QStringLiteral("Open-Meteo 天气服务"), QStringLiteral("查询天气"), QStringLiteral("所选城市或当前位置的经纬度"),
           QStringLiteral("是，境外服务")},
          {QStringLiteral("wttr.in 天气服务"), QStringLiteral("查询天气（与 Open-Meteo 同时请求，采用先返回的结果）"),
           QStringLiteral("所选城市或当前位置的经纬度"), QStringLiteral("是，境外服务")},
          {QStringLiteral("Open-Meteo 地名检索"), QStringLiteral("按名称搜索城市"), QStringLiteral("你输入的城市名"),
           QStringLiteral("是，境外服务")},
          {QStringLiteral("BigDataCloud 地理编码"),
           QStringLiteral("查出定位所在城市的名称；系统定位不可用时估算大致所在的城市"),
           QStringLiteral("系统定位得到的经纬度；没有定位时是你的 IP 地址"), QStringLiteral("是，境外服务")},
          {QStringLiteral("AI 模型服务：") + OperatorInfo::aiProvider(), QStringLiteral("生成 AI 回复、审核好事"),
           QStringLiteral("上文「AI 功能」中列出的内容"), OperatorInfo::aiProviderRegion()}}},
        {QStringLiteral("存储与安全"),
         {QStringLiteral(
              "账号与社区数据存放在运营者控制的服务器上。我们采用加盐密码哈希、HTTPS 加密传输、访问控制与数据最小化等措施"
              "保护你的信息。"),
          QStringLiteral(
              "本机数据保存在上文所述的本机位置，不另行加密，由你电脑的系统账户保护。本地黑名单从不离开你的设备。"),
          QStringLiteral(
              "账号数据保存至你注销账号为止。注销时，服务器会删除你的账号与登录会话、头像、帖子、评论（包括你在他人帖子下的"
              "评论）、点赞、图片与语音、通知与举报记录、菜谱、同步的计划、账本、纪念日与测试记录、卡面收藏与抽卡机会、打卡"
              "与回签、成绩与游戏进度、抽签记录与灯谜记录，本机与账号相关的数据也会一并清除；只有出于安全、纠纷处理或法律要求"
              "而必须保留的记录，会在有限期限内保留。"),
          QStringLiteral(
              "卸载应用不会删除本机数据，也不会删除系统凭据保管库里的登录凭据。如需彻底清除，请先在应用里退出登录（这会删除"
              "凭据保管库中 Tovra 的登录凭据），再删除名为 Vorel/Tovra 的本机文件夹：Windows 上在 %LOCALAPPDATA% 与 "
              "%APPDATA% 下，macOS 上在 ~/Library 的 Preferences、Application Support 与 Caches 下，Linux 上在 "
              "~/.config、~/.local/share 与 ~/.cache 下。卸载前没有退出登录的，可以在系统的凭据管理器或钥匙串中删除 Tovra "
              "的条目。")}},
        {QStringLiteral("你的权利"),
         {QStringLiteral(
              "你可以在「我的」页顶部点头像与昵称，打开「更改信息」查看和修改头像、昵称与生日，也可以随时删除自己发布的帖子与"
              "评论。"),
          QStringLiteral("你可以在") + mePath(kMeDeleteAccountTitle) +
              QStringLiteral("中输入密码确认后永久注销账号；注销不可撤销，之后如需使用须重新注册。"),
          QStringLiteral(
              "你可以随时撤回同意：在系统设置中关闭定位权限，在「我的」中关闭「通知提醒」，在天气里改为手动选择城市，停止使用"
              " AI 功能，或退出登录让数据不再同步。撤回同意不影响撤回之前已经进行的处理。"),
          QStringLiteral("其他请求（例如查阅、复制或更正你的数据）请通过文末的联系方式告诉我们，我们会在") + answerTime() +
              QStringLiteral("答复。")}},
        {QStringLiteral("未成年人"),
         {QStringLiteral(
             "Tovra 面向 14 周岁及以上的用户。未满 14 周岁的用户请不要注册；未成年人应在监护人阅读并同意本政策后，在监护人"
             "的指导下使用。")}},
        {QStringLiteral("政策更新"),
         {QStringLiteral(
             "本政策更新时，我们会在应用内公布新的版本号与生效日期；如有重大变化，会以更醒目的方式提示你。")}},
        {QStringLiteral("联系我们"),
         {QStringLiteral("发布此版本 Tovra 的运营者的联系方式：") + legalContact() +
          QStringLiteral("。我们会在收到隐私请求与举报后") + answerTime() + QStringLiteral("答复。")}},
    };
    return d;
}

}  // namespace

// One source for the contact line, used by the closing section of both documents and by the foot
// of LegalPage, so the three cannot disagree.
QString legalContact() { return OperatorInfo::contact(); }

// Returns a reference that stays valid until the program exits, so callers need no copy. The first
// call builds both documents, whichever one is asked for; later calls only choose between them.
const LegalDocument& legalDocument(LegalDoc doc) {
    // Function-local statics are initialized once, even if threads race for the first call.
    // Building here rather than at namespace scope also keeps the builders from reading another
    // source file's globals before those are initialized.
    static const LegalDocument t = terms();
    static const LegalDocument p = privacy();
    // Everything except privacy gets the agreement, so a new LegalDoc value would show the wrong
    // text without any error until it gets its own branch here.
    return doc == LegalDoc::privacy ? p : t;
}
