// The user agreement and the privacy policy, as shipped with the app.
#include "pages/legal_page.h"

namespace {

// Builds the agreement as a title, a summary and a list of sections. It runs once, from
// legalDocument(), which keeps the result.
LegalDocument terms() {
    LegalDocument d;
    d.title = QStringLiteral("用户协议");
    // The summary repeats points that the sections spell out: zero tolerance, reporting, blocking
    // and closing the account. A change to one of those rules has to be made in both places.
    d.summary = QStringLiteral(
        "注册或使用 Tovra 即表示你同意本协议。社区内容零容忍违法违规与辱骂攻击；你可以随时举报、拉黑或注销账号。");
    // Each section is a heading followed by a braced list of strings. Literals that merely follow
    // each other inside one QStringLiteral are joined with nothing between them, while a comma
    // after the closing bracket starts a new string. The community rules, for example, hold three
    // strings, though the first spans several source lines. The last section is put together at
    // run time, with kLegalContact set between two literals, so the contact is not typed into the
    // text itself.
    d.sections = {
        {QStringLiteral("服务内容"),
         {QStringLiteral(
             "Tovra 是一款面向个人日常生活的桌面应用，提供社区、小游戏、菜谱日记、天气、每日签、计划、账本、纪念日与专注"
             "等功能。其中社区发帖与评论、排行榜、云端同步等功能需要登录后使用。AI 助手与天气依赖外部服务，可能因网络、"
             "服务商维护或其他原因暂时不可用，届时应用会如实提示，本地记录不受影响。")}},
        {QStringLiteral("账号"),
         {QStringLiteral(
             "注册需要提供手机号或邮箱、昵称和密码，请妥善保管你的账号与密码，不要告诉他人。你可以随时退出登录；也可以在"
             "「我的 → 账号 → 注销账号」中永久注销账号。注销后，账号及与之关联的个人数据会被删除且无法恢复，如需再次使用"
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
              "每条帖子与评论都有「举报」入口，可选择垃圾广告、辱骂攻击、低俗色情、违法违规、侵犯隐私等原因。我们会在合理"
              "时间内处理举报。"),
          QStringLiteral(
              "拉黑某个昵称后，本设备上将不再显示该用户的帖子、评论与消息；拉黑只在本设备生效。匿名昵称每次都随机生成，"
              "因此对匿名内容更适合使用举报。黑名单保存在本设备，可在「我的 → 黑名单」中解除。"),
          QStringLiteral("请勿滥用举报与拉黑来骚扰他人；恶意举报同样违反本协议。")}},
        {QStringLiteral("内容授权"),
         {QStringLiteral(
             "你发布的内容，其权利仍归你所有。为了提供服务，你授予运营者一项非独占的许可，用于在 Tovra 内提供、展示、存储、"
             "转码与备份这些内容。你删除内容或注销账号后，该许可随之终止，法律要求保留的情形除外。")}},
        {QStringLiteral("AI 与娱乐内容"),
         {QStringLiteral(
             "AI 助手 Zuzu 的对话、每日签与各类小游戏仅供娱乐与参考，不构成医疗、法律、财务、心理等任何专业建议。AI 生成的"
             "内容可能有误，请自行判断。请不要向 AI 发送身份证号、银行卡号、密码等敏感个人信息。")}},
        {QStringLiteral("游戏与排行榜"),
         {QStringLiteral(
             "请公平游戏，不要使用外挂、脚本或篡改成绩。我们可以删除明显异常的成绩，并可禁止相关账号或设备参与排行榜。")}},
        {QStringLiteral("知识产权"),
         {QStringLiteral(
             "Tovra 的界面、文字、图标、图片与程序代码归运营者或相应权利人所有。未经许可，不得复制、反向工程、拆解代码或用于"
             "商业用途。应用中使用的第三方游戏、字体与开源组件，遵循其各自的许可协议。")}},
        {QStringLiteral("第三方链接与资源"),
         {QStringLiteral(
             "资源页等页面可能提供外部网站与电脑工具的下载链接，这些内容由第三方提供，请你自行判断其安全性与适用性。对于第三方"
             "内容，运营者不承担责任。")}},
        {QStringLiteral("服务变更与责任"),
         {QStringLiteral(
             "为维护、升级或合规需要，我们可能调整、暂停或终止部分服务，并尽量提前在应用内告知。在法律允许的范围内，对于不可"
             "抗力、第三方服务故障或因你违反本协议造成的损失，运营者不承担责任。")}},
        {QStringLiteral("法律适用与争议"),
         {QStringLiteral(
             "本协议适用中华人民共和国法律。因本协议产生的争议，双方应先友好协商；协商不成的，可向运营者所在地有管辖权的人民"
             "法院提起诉讼。")}},
        {QStringLiteral("联系我们"),
         {QStringLiteral("对本协议、举报处理或注销账号有任何疑问，请通过以下方式联系 Tovra 运营者：") + kLegalContact +
          QStringLiteral("。")}},
    };
    return d;
}

// Has the same shape as terms(), and the two overlap: both describe closing the account through
// 「我的 → 账号 → 注销账号」, blocking that stays on the device, and the author record kept for anonymous
// posts. Renaming that menu path or changing that behaviour means editing both documents.
LegalDocument privacy() {
    LegalDocument d;
    d.title = QStringLiteral("隐私政策");
    // The promise not to sell personal data comes back under 使用目的, but the statement that no
    // advertising or third-party statistics SDK is built in stands only here. Adding such an SDK
    // would make this line untrue.
    d.summary = QStringLiteral(
        "我们不出售你的个人信息，当前未接入广告或第三方统计 SDK。使用社区、AI、天气与语音功能前，请阅读本政策。");
    // These sections describe what the app does, so they have to follow the code. One feature can
    // appear in several of them: location is named under the collected data, the device
    // permissions and the third parties, and AI input under the collected data and the third
    // parties. A new recipient, permission or stored item therefore needs a check of each section,
    // not just one added line. The minimum age of 14 is stated in this document and not in the
    // agreement.
    d.sections = {
        {QStringLiteral("引言"),
         {QStringLiteral(
             "Tovra 由个人运营者开发和运营。本政策说明我们收集哪些信息、为什么收集、如何存储与删除，以及你如何行使自己的"
             "权利。")}},
        {QStringLiteral("我们收集的信息"),
         {QStringLiteral(
              "账号信息：手机号或邮箱、昵称与密码。密码在服务器上只以加盐的单向哈希保存，任何人都无法从中还原密码；头像与"
              "生日为选填。登录凭据只保存在你电脑系统自带的凭据保管库（钥匙串）中，不以明文写入应用文件。"),
          QStringLiteral(
              "社区内容：你发布的帖子、图片、语音、评论与点赞。匿名发布时，其他用户看不到你的昵称，但服务器会保留归属信息，"
              "以便处理举报。"),
          QStringLiteral(
              "个人工具数据：菜谱、做饭日记、冰箱与购物清单，以及登录后同步的计划、账本与纪念日。这些内容默认仅你自己可见；"
              "只有你主动发布到菜谱广场的菜谱才会公开。"),
          QStringLiteral(
              "仅保存在本设备的数据：随机生成的游客编号、主题与外观设置、通知开关、天气城市、游戏最好成绩、本地黑名单、卡片"
              "收藏与抽卡次数等。它们保存在本机的应用数据目录中，卸载或清除应用数据时一并删除。"),
          QStringLiteral("位置信息：只有在你允许定位后，才会读取大致位置，仅用于显示当地天气。"),
          QStringLiteral(
              "AI 功能：你主动发给 AI 的文字、图片与菜谱上下文会经由 Tovra 的 AI 网关转发给大语言模型服务；我们不会把你的"
              "手机号、邮箱或登录凭据发给 AI。"),
          QStringLiteral(
              "助手 Zuzu 的社区评论：Zuzu 会读取当天公开帖子的文字以及对 Zuzu 的回复，并以 Zuzu 的身份发表评论，过程中不使用"
              "你的账号信息。"),
          QStringLiteral(
              "游戏数据：昵称或游客编号、分数、排行榜、在「正在玩」页面显示的进度，以及每日游戏抽签的结果。"),
          QStringLiteral(
              "每日签：当天抽到的签、改签的使用情况，以及你分享给 Zuzu 的好事。登录时，通过审核的好事会以「今日好事：…」"
              "的形式公开发布到社区。")}},
        {QStringLiteral("设备权限"),
         {QStringLiteral("位置：用于获取当地天气与本地信息。"),
          QStringLiteral("麦克风：用于录制社区语音消息，只在你按住录音按钮时使用。"),
          QStringLiteral("摄像头与相册：用于设置头像、为帖子配图、为菜谱步骤配图，只在你主动选择图片时读取。"),
          QStringLiteral("通知：用于提醒社区消息、计划提醒与做饭计时。")}},
        {QStringLiteral("使用目的"),
         {QStringLiteral("我们收集的信息只用于提供上述功能、保障服务安全、处理举报，以及在你同意的前提下生成 AI 回复。"),
          QStringLiteral("我们不会据此建立广告画像，也不会出售你的个人信息。")}},
        {QStringLiteral("第三方与共享"),
         {QStringLiteral("天气：位置坐标会发送给公开的天气服务；该服务不可用时，会改用另一家天气服务作为备用。"),
          QStringLiteral(
              "定位：系统定位不可用时，你的 IP 地址会发送给 IP 定位服务，以获得城市级别的大致位置。"),
          QStringLiteral(
              "AI：使用 AI 功能时，你提交的文字、图片与菜谱上下文会发送给大语言模型服务。请不要发送身份信息、银行卡号或"
              "密码。"),
          QStringLiteral("设备权限由操作系统管理，你可以随时在系统设置中开启或关闭。"),
          QStringLiteral("除法律法规要求或为保护用户与公众安全所必需外，我们不会与其他任何第三方共享你的信息。")}},
        {QStringLiteral("存储与安全"),
         {QStringLiteral(
              "账号与社区数据存放在运营者控制的服务器上。我们采用加盐密码哈希、HTTPS 加密传输、访问控制与数据最小化等措施"
              "保护你的信息。"),
          QStringLiteral(
              "账号数据保存至你注销账号为止。注销后，你的帖子、评论、图片、语音、菜谱、成绩、抽签记录与头像都会被删除；只有"
              "出于安全、纠纷处理或法律要求而必须保留的记录，会在有限期限内保留。"),
          QStringLiteral("本地黑名单从不离开你的设备，会随应用数据一起删除。")}},
        {QStringLiteral("你的权利"),
         {QStringLiteral("你可以在「我的 → 更改信息」中查看和修改头像、昵称与生日，也可以随时删除自己发布的帖子与评论。"),
          QStringLiteral(
              "你可以在「我的 → 账号 → 注销账号」中输入密码确认后永久注销账号；注销不可撤销，之后如需使用须重新注册。"),
          QStringLiteral("其他请求（例如导出或更正数据）请通过文末的联系方式告诉我们。")}},
        {QStringLiteral("未成年人"),
         {QStringLiteral(
             "Tovra 面向 14 周岁及以上的用户。未满 14 周岁的用户请不要注册；未成年人应在监护人阅读并同意本政策后，在监护人"
             "的指导下使用。")}},
        {QStringLiteral("政策更新"),
         {QStringLiteral(
             "本政策更新时，我们会在应用内公布新的版本号与生效日期；如有重大变化，会以更醒目的方式提示你。")}},
        {QStringLiteral("联系我们"),
         {QStringLiteral("Tovra 运营者的联系方式：") + kLegalContact +
          QStringLiteral("。我们会在合理时间内处理你的隐私请求与举报。")}},
    };
    return d;
}

}  // namespace

// Returns a reference to a document that lives until the program ends, so callers may keep it
// without copying.
const LegalDocument& legalDocument(LegalDoc doc) {
    // Function-local statics are built on the first call, and C++ makes that safe across threads.
    // The first call builds both documents, whichever one was asked for; later calls only choose
    // between them.
    static const LegalDocument t = terms();
    static const LegalDocument p = privacy();
    // Any value other than privacy gets the agreement, so a new LegalDoc value would show the
    // agreement until it has its own branch.
    return doc == LegalDoc::privacy ? p : t;
}
