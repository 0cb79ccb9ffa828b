/*
 * Checks the room command builders against exact expected texts, and checks that each result
 * parses as one JSON object once its optional "<seq>#" and "SYSTEM" prefix is skipped. It also
 * checks that KeRoomFrame::addressed can append the sender fields to each result without breaking
 * it. Commands built from lists are parsed and their fields checked, not their text. Hostile
 * values are fed through several builders to show they come back unchanged, and KeJsonText::fill
 * is pinned to single-pass marker substitution.
 */
#include <kejsontext.h>
#include <keroomcommands.h>
#include <keroomframe.h>

#include <QtTest>

namespace {

// The JSON object of a command text: after an optional "<seq>#" and "SYSTEM".
QJsonObject objectOf(const QString &text)
{
    // Parsing starts at the first '{', so a leading "3#SYSTEM" or "0#" is skipped; text that does
    // not parse gives an empty object, so a field comparison then fails on a missing value.
    return QJsonDocument::fromJson(text.mid(text.indexOf(QLatin1Char('{'))).toUtf8()).object();
}

// Stricter than objectOf: a parse error or a top level that is not an object fails, instead of
// yielding an empty object that some comparisons could still pass.
bool isJsonObject(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument d = QJsonDocument::fromJson(text.mid(text.indexOf(QLatin1Char('{'))).toUtf8(), &error);
    // Both tests are needed, since a well-formed JSON array has no parse error but is not a
    // command.
    return error.error == QJsonParseError::NoError && d.isObject();
}

using C = KeRoomCommands;

} // namespace

// Qt Test runs each private slot as a test, and each *_data slot supplies the rows for the slot of
// the same name without the suffix.
class TestRoomCommands : public QObject
{
    Q_OBJECT
private slots:
    void exactTexts_data();
    void exactTexts();
    void structuredCommands();
    void valuesAreEscaped_data();
    void valuesAreEscaped();
    void fillIsOnePass();
};

// The texts are compared whole, so key order, prefix and the string form of every number are fixed
// per builder. Prefixes differ: "N#SYSTEM", bare "SYSTEM", "0#" alone, or none. Integer arguments
// are written as JSON strings, e.g. pageGoto(2) gives "page":"2".
void TestRoomCommands::exactTexts_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    // Every member is set so the expected text shows where each lands: roomIdentityId becomes
    // "userId", md5Pwd becomes "MD5Pwd", and netType 3 becomes the string "3". The content keys
    // with constant values are written by the builder, not taken from e.
    KeRoomCommands::EntryValues e;
    e.appVersion = "6.08.01.131";
    e.md5Pwd = "pw";
    e.roomIdentityId = "900000506";
    e.sysInfo = "Debian GNU/Linux 12";
    e.phone = "13800000000";
    e.lessonId = "299914";
    e.deviceInfo = "x86_64";
    e.lat = "31.2243";
    e.lng = "121.4768";
    e.netType = 3;
    QTest::newRow("enterRoom")
        << C::enterRoom(e)
        << "1#SYSTEM{\"command\":\"enterRoom\",\"content\":{\"qqvoiceVersion\":\"1.8.2\",\"appVersion\":\"6.08.01."
           "131\","
           "\"recordVersion\":\"2.3.2\",\"MD5Pwd\":\"pw\",\"agoraVersion\":\"1.8\",\"userId\":\"900000506\","
           "\"userType\":\"teacher\",\"sysInfo\":\"Debian GNU/Linux "
           "12\",\"phone\":\"13800000000\",\"lessonId\":\"299914\","
           "\"deviceInfo\":\"x86_64\",\"lat\":\"31.2243\",\"lng\":\"121.4768\",\"netType\":\"3\",\"appSource\":"
           "\"KELO\"},"
           "\"domain\":\"system\"}";
    // The first argument becomes the "4#" prefix, the second becomes currentIndex, and true is
    // written as "includeSelfMsg":"1".
    QTest::newRow("synchronize") << C::synchronize(4, "17", true)
                                 << "4#SYSTEM{\"command\":\"synchronize\",\"content\":{\"currentIndex\":\"17\","
                                    "\"includeSelfMsg\":\"1\"},\"domain\":\"system\"}";
    // This builder writes no content member at all.
    QTest::newRow("onlineState") << C::onlineState(9) << "9#SYSTEM{\"command\":\"onlineState\",\"domain\":\"system\"}";
    // This builder has no sequence prefix and puts domain before command, unlike most SYSTEM
    // builders.
    QTest::newRow("totalTime") << C::totalTime() << "SYSTEM{\"domain\":\"system\",\"command\":\"totalTime\"}";
    // Same command name in two domains: the system form puts domain first, the control form puts
    // it last.
    QTest::newRow("system exitRoom") << C::systemExitRoom()
                                     << "0#SYSTEM{\"domain\":\"system\",\"command\":\"exitRoom\"}";
    QTest::newRow("control exitRoom") << C::controlExitRoom()
                                      << "0#SYSTEM{\"command\":\"exitRoom\",\"domain\":\"control\"}";
    QTest::newRow("audioQuality")
        << C::audioQuality("u", "40", "0", "1", "48", "1", "0")
        << "0#SYSTEM{\"command\":\"audioQuality\",\"content\":{\"userId\":\"u\",\"delay\":\"40\",\"lost\":\"0\","
           "\"quality\":\"1\",\"bitrate\":\"48\",\"supplier\":\"1\",\"videoType\":\"0\"},\"domain\":\"system\"}";
    QTest::newRow("changeAudio") << C::changeAudio("2", "tx", "1")
                                 << "SYSTEM{\"command\":\"changeAudio\",\"content\":{\"supplier\":\"2\",\"audioName\":"
                                    "\"tx\",\"videoType\":\"1\"},\"domain\":\"system\"}";
    // The two arguments land as videoType then supplier, the reverse of changeAudio's order, and
    // audioName is written as an empty string.
    QTest::newRow("changeAudio unnamed") << C::changeAudioUnnamed("1", "2")
                                         << "SYSTEM{\"command\":\"changeAudio\",\"content\":{\"videoType\":\"1\","
                                            "\"supplier\":\"2\",\"audioName\":\"\"},\"domain\":\"system\"}";
    QTest::newRow("startClass") << C::startClass("1", "1", "shengwang")
                                << "SYSTEM{\"command\":\"startClass\",\"content\":{\"videoType\":\"1\",\"supplier\":"
                                   "\"1\",\"audioName\":\"shengwang\"},\"domain\":\"system\"}";
    QTest::newRow("currentDelay") << C::currentDelay("30", "0", "127.0.0.1")
                                  << "SYSTEM{\"domain\":\"system\",\"command\":\"currentDelay\",\"content\":{\"delay\":"
                                     "\"30\",\"lost\":\"0\",\"serverIp\":\"127.0.0.1\"}}";
    // Page and draw commands carry no prefix at all, only the object.
    QTest::newRow("page goto") << C::pageGoto(2)
                               << "{\"domain\":\"page\",\"command\":\"goto\",\"content\":{\"page\":\"2\"}}";
    QTest::newRow("page insert") << C::pageInsert(3)
                                 << "{\"domain\":\"page\",\"command\":\"insert\",\"content\":{\"page\":\"3\"}}";
    QTest::newRow("page delete") << C::pageDelete(1)
                                 << "{\"domain\":\"page\",\"command\":\"delete\",\"content\":{\"page\":\"1\"}}";
    QTest::newRow("picture") << C::picture("1", "http://p/a.png", "0.5", "0.25")
                             << "{\"domain\":\"draw\",\"command\":\"picture\",\"content\":{\"pageIndex\":\"1\",\"url\":"
                                "\"http://p/a.png\",\"width\":\"0.5\",\"height\":\"0.25\"}}";
    // clear names its page "page" while undo on the same page uses "pageIndex".
    QTest::newRow("clear") << C::clear(2) << "{\"domain\":\"draw\",\"command\":\"clear\",\"content\":{\"page\":\"2\"}}";
    QTest::newRow("undo") << C::undo(2)
                          << "{\"domain\":\"draw\",\"command\":\"undo\",\"content\":{\"pageIndex\":\"2\"}}";
    QTest::newRow("column") << C::column("1", "p", "c")
                            << "{\"command\":\"column\",\"domain\":\"draw\",\"content\":{\"pageIndex\":\"1\","
                               "\"planId\":\"p\",\"columnId\":\"c\"}}";
    QTest::newRow("question") << C::question("q", "p", "c")
                              << "{\"command\":\"question\",\"domain\":\"draw\",\"content\":{\"questionId\":\"q\","
                                 "\"planId\":\"p\",\"columnId\":\"c\"}}";
    QTest::newRow("stopQuestion") << C::stopQuestion(
        "q") << "{\"command\":\"stopQuestion\",\"domain\":\"draw\",\"content\":{\"questionId\":\"q\"}}";
    QTest::newRow("questionAnswer") << C::questionAnswer("q", "p", "c")
                                    << "{\"command\":\"questionAnswer\",\"domain\":\"draw\",\"content\":{"
                                       "\"questionId\":\"q\",\"planId\":\"p\",\"columnId\":\"c\"}}";
    QTest::newRow("questionAnswerFailed") << C::questionAnswerFailed("q", "p", "c")
                                          << "{\"command\":\"questionAnswerFailed\",\"domain\":\"draw\",\"content\":{"
                                             "\"questionId\":\"q\",\"planId\":\"p\",\"columnId\":\"c\"}}";
    QTest::newRow("answerPicture") << C::answerPicture("q", "640", "480")
                                   << "{\"command\":\"answerPicture\",\"domain\":\"draw\",\"content\":{\"questionId\":"
                                      "\"q\",\"imgWidth\":\"640\",\"imgHeight\":\"480\"}}";
    QTest::newRow("autoPicture")
        << C::autoPicture("1", "p", "c", "http://i", "q", "640", "480")
        << "{\"command\":\"autoPicture\",\"domain\":\"draw\",\"content\":{\"pageIndex\":\"1\",\"planId\":\"p\","
           "\"columnId\":\"c\","
           "\"imageUrl\":\"http://i\",\"questionId\":\"q\",\"imgWidth\":\"640\",\"imgHeight\":\"480\"}}";
    // The first argument becomes the command name, and the bool is written as "auth":"1" or
    // "auth":"0".
    QTest::newRow("auth enterRoom granted") << C::authAnswer("enterRoom", "u",
        true) << "{\"domain\":\"auth\",\"command\":\"enterRoom\",\"content\":{\"userId\":\"u\",\"auth\":\"1\"}}";
    QTest::newRow("auth exit refused") << C::authAnswer("exit", "u",
        false) << "{\"domain\":\"auth\",\"command\":\"exit\",\"content\":{\"userId\":\"u\",\"auth\":\"0\"}}";
    QTest::newRow("gotoPageRequest") << C::gotoPageRequest("u",
        "1") << "{\"domain\":\"auth\",\"command\":\"gotoPageRequest\",\"content\":{\"userId\":\"u\",\"auth\":\"1\"}}";
    QTest::newRow("exitRequest") << C::exitRequest(
        "u", "0") << "{\"domain\":\"auth\",\"command\":\"exitRequest\",\"content\":{\"userId\":\"u\",\"auth\":\"0\"}}";
    // finishResp takes only the user id; its auth is written as "1".
    QTest::newRow("finishResp") << C::finishResp(
        "u") << "{\"domain\":\"auth\",\"command\":\"finishResp\",\"content\":{\"userId\":\"u\",\"auth\":\"1\"}}";
    QTest::newRow("auth control") << C::authControl(
        "u", "1") << "{\"command\":\"control\",\"content\":{\"userId\":\"u\",\"auth\":\"1\"},\"domain\":\"auth\"}";
    // The arguments are x then y, but the text writes Y before X.
    QTest::newRow("cursor") << C::cursor("0.25",
        "0.75") << "0#{\"command\":\"cursor\",\"content\":{\"Y\":\"0.75\",\"X\":\"0.25\"},\"domain\":\"control\"}";
    // The content here is a bare string, not an object.
    QTest::newRow("magicface") << C::magicface("http://e/1.gif")
                               << "0#{\"command\":\"magicface\",\"content\":\"http://e/1.gif\",\"domain\":\"control\"}";
    // camera, microphone and userId come from the arguments; networktype "1", volume "3" and
    // ishideapp "0" are written by the builder.
    QTest::newRow("settinginfo") << C::settinginfo("1", "0", "u")
                                 << "0#{\"command\":\"settinginfo\",\"content\":{\"infos\":{\"camera\":\"1\","
                                    "\"networktype\":\"1\",\"microphone\":\"0\","
                                    "\"volume\":\"3\",\"ishideapp\":\"0\"},\"userId\":\"u\"},\"domain\":\"control\"}";
    QTest::newRow("finishClass") << C::finishClass() << "0#{\"command\":\"finishClass\",\"domain\":\"control\"}";
    // offsetX is written as "0"; the first argument goes to offsetY and the second to zoomRate.
    QTest::newRow("zoomInOut") << C::zoomInOut("0.5", "1.0")
                               << "{\"command\":\"zoomInOut\",\"domain\":\"control\",\"content\":{\"offsetX\":\"0\","
                                  "\"offsetY\":\"0.5\",\"zoomRate\":\"1.0\"}}";
    QTest::newRow("openAnswerParsing")
        << C::openAnswerParsing("p", "c", "q", "cq")
        << "{\"command\":\"openAnswerParsing\",\"domain\":\"control\",\"content\":{\"planId\":\"p\",\"columnId\":\"c\","
           "\"questionId\":\"q\",\"childQuestionId\":\"cq\"}}";
    QTest::newRow("closeAnswerParsing") << C::closeAnswerParsing("p", "c", "q")
                                        << "{\"command\":\"closeAnswerParsing\",\"domain\":\"control\",\"content\":{"
                                           "\"planId\":\"p\",\"columnId\":\"c\",\"questionId\":\"q\"}}";
    QTest::newRow("openCorrect") << C::openCorrect("p", "c", "q")
                                 << "{\"command\":\"openCorrect\",\"domain\":\"control\",\"content\":{\"planId\":\"p\","
                                    "\"columnId\":\"c\",\"questionId\":\"q\"}}";
    QTest::newRow("closeCorrect") << C::closeCorrect("p", "c", "q")
                                  << "{\"command\":\"closeCorrect\",\"domain\":\"control\",\"content\":{\"planId\":"
                                     "\"p\",\"columnId\":\"c\",\"questionId\":\"q\"}}";
}

// Besides the exact text, each row must be a whole object both before and after addressing.
void TestRoomCommands::exactTexts()
{
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
    QVERIFY2(isJsonObject(built), qPrintable(built));
    // After the addressing tail the object is still whole and names its sender last.
    const QString addressed = KeRoomFrame::addressed(built, QStringLiteral("900000506"), QStringLiteral("299914"));
    QVERIFY2(isJsonObject(addressed), qPrintable(addressed));
    // A suffix ending in one '}' proves the tail went into the outer object; a tail placed inside
    // "content" would leave the text ending in "}}".
    QVERIFY(addressed.endsWith(QLatin1String(",\"userId\":\"900000506\",\"lessonId\":\"299914\"}")));
}

// Builders whose text grows with their inputs are checked by parsing rather than by exact text.
void TestRoomCommands::structuredCommands()
{
    // Two URLs go in, and the urls array must hold both, with pageIndex written as "1".
    const QJsonObject courware = objectOf(C::courware("D1", { "http://c/1.png", "http://c/2.png" }));
    QCOMPARE(courware.value("command").toString(), "courware");
    QCOMPARE(courware.value("domain").toString(), "draw");
    QCOMPARE(courware.value("content")["docId"].toString(), "D1");
    QCOMPARE(courware.value("content")["pageIndex"].toString(), "1");
    QCOMPARE(courware.value("content")["urls"].toArray().size(), 2);
    // The handler swaps the blank-page count in by text, so the member is spelled this way.
    QVERIFY(C::courware("D1", {}).contains(QLatin1String("\"pageIndex\":\"1\"")));

    // The plan name carries quotes and non-ASCII text to exercise escaping. The second column has
    // no questions and must still come out as an empty array.
    const QJsonObject plan = objectOf(C::lessonPlan("P", "计划 \"一\"", { { "c1", { "q1", "q2" } }, { "c2", {} } }));
    QCOMPARE(plan.value("command").toString(), "lessonPlan");
    QCOMPARE(plan.value("content")["planName"].toString(), QStringLiteral("计划 \"一\""));
    const QJsonArray columns = plan.value("content")["columns"].toArray();
    QCOMPARE(columns.size(), 2);
    QCOMPARE(columns.at(0)["columnId"].toString(), "c1");
    QCOMPARE(columns.at(0)["questions"].toArray().at(1).toString(), "q2");
    QCOMPARE(columns.at(1)["questions"].toArray().size(), 0);

    KeRoomCommands::Correction c { "p", "c", "q", "cq", "1", "5", "因为", "3" };
    const QJsonObject correct = objectOf(C::correct(c));
    QCOMPARE(correct.value("domain").toString(), "control");
    QCOMPARE(correct.value("content").toObject().keys().size(), 8);
    QCOMPARE(correct.value("content")["errorReason"].toString(), QStringLiteral("因为"));

    const QJsonObject av = objectOf(C::avControl("audio", "1700000000000", "play", "http://a/1.mp3"));
    QCOMPARE(av.value("command").toString(), "avControl");
    QCOMPARE(av.value("content")["avUrl"].toString(), "http://a/1.mp3");

    // The result depends on the machine, so either of the two values the test allows is accepted.
    const int net = KeRoomCommands::currentNetType();
    QVERIFY(net == 3 || net == 4);
}

// The rows test a quote, a backslash, and text that would end the string and add a "domain" member
// if left unescaped. They also cover control characters, fill markers, including the two-digit
// %10, and non-ASCII text.
void TestRoomCommands::valuesAreEscaped_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("quote") << "a\"b";
    QTest::newRow("backslash") << "C:\\x\\";
    QTest::newRow("closing brace and quote") << "\"}],\"domain\":\"server";
    QTest::newRow("control characters") << QString::fromUtf8("a\nb\tc\x01\x1f");
    QTest::newRow("markers") << "%1%2%10";
    QTest::newRow("chinese") << "张老师";
}

// The value goes through three builders and must come back unchanged from the JSON parser. Passing
// "%1" as planId checks that a value that looks like a marker is not refilled with the first
// value.
void TestRoomCommands::valuesAreEscaped()
{
    QFETCH(QString, value);
    const QString built = C::question(value, QStringLiteral("%1"), value);
    QVERIFY2(isJsonObject(built), qPrintable(built));
    const QJsonObject content = objectOf(built).value("content").toObject();
    QCOMPARE(content.value("questionId").toString(), value);
    QCOMPARE(content.value("planId").toString(), QStringLiteral("%1"));
    QCOMPARE(content.value("columnId").toString(), value);
    // The domain staying "draw" shows that the injected "domain" text stayed inside a string.
    QCOMPARE(objectOf(built).value("domain").toString(), "draw");

    const QString face = C::magicface(value);
    QCOMPARE(objectOf(face).value("content").toString(), value);

    KeRoomCommands::EntryValues e;
    e.md5Pwd = value;
    e.lng = value;
    const QJsonObject entry = objectOf(C::enterRoom(e)).value("content").toObject();
    QCOMPARE(entry.value("MD5Pwd").toString(), value);
    QCOMPARE(entry.value("lng").toString(), value);
    QCOMPARE(entry.value("netType").toString(), "4");
}

void TestRoomCommands::fillIsOnePass()
{
    // %10 is the tenth value, not %1 followed by "0".
    QStringList ten;
    // Eleven values, so that %10 and %11 both have a value to take.
    for (int i = 1; i <= 11; ++i)
        ten << QStringLiteral("v%1").arg(i);
    QCOMPARE(KeJsonText::fill("%1|%10|%11|%2", ten), QStringLiteral("v1|v10|v11|v2"));
    // With fewer values %10 reads as %1 then "0".
    QCOMPARE(KeJsonText::fill("%10", { "a" }), QStringLiteral("a0"));
    // A value holding a marker is never expanded again.
    QCOMPARE(KeJsonText::fill("%1-%2", { "%2", "x" }), QStringLiteral("%2-x"));
    // Markers without a value, and a lone "%", stay.
    QCOMPARE(KeJsonText::fill("%3 100% %", { "a" }), QStringLiteral("%3 100% %"));
    // Quotes the text and escapes the quote, backslash and newline, giving "\"\\\n" with
    // surrounding quotes.
    QCOMPARE(KeJsonText::quoted("\"\\\n"), QStringLiteral("\"\\\"\\\\\\n\""));
}

// Builds main with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRoomCommands)
#include "tst_roomcommands.moc"
