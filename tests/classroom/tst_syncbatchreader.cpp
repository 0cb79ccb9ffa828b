/*
 * Checks that KeSyncBatchReader over a QString and KeUtf8SyncBatchReader over UTF-8 bytes either
 * accept a synchronize body and report the same domain, command, state and command strings as
 * QJsonDocument, or refuse it. Each row of agreesWithTheJsonParser names a body and whether open()
 * must succeed, and one template helper runs the same checks for both reader types, the text first
 * and then its UTF-8 bytes. Two further slots cover opening past a frame header and reading bytes
 * that are not valid UTF-8. As used here, open() reports acceptance, the accessors are read
 * afterwards, and next() yields the commands one by one until it returns false.
 */
#include <kesyncbatchreader.h>

#include <QtTest>

// The reader must see exactly what a JSON document of the same text holds,
// and refuse what such a document would refuse, so that the general path
// takes over.
class TestSyncBatchReader : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs each slot with the slot of the same name plus "_data" and runs it once per row.
    void agreesWithTheJsonParser_data();
    void agreesWithTheJsonParser();
    void readsFromAnOffset();
    void bytesThatAreNotUtf8();
};

void TestSyncBatchReader::agreesWithTheJsonParser_data()
{
    QTest::addColumn<QString>("body");
    // Whether open() must accept the body; for a refused row nothing else is compared.
    QTest::addColumn<bool>("readable");
    // Each command is itself a string holding an "n#{...}#json" line with escaped quotes, as a
    // server would send it.
    QTest::newRow("server order")
        << R"({"command":"synchronize","content":{"commands":["1#{a:1}#{\"x\":\"y\"}","2#{a:2}#{}"],"state":"complete"},"domain":"server"})"
        << true;
    // The same members in another order, so the reader cannot rely on where a member sits.
    QTest::newRow("recorded order")
        << R"({"domain":"server","command":"synchronize","content":{"state":"complete","commands":["1#{a:1}#{}"]}})"
        << true;
    QTest::newRow("escapes")
        << R"({"domain":"server","command":"synchronize","content":{"commands":["a\\b\/c\n\t\u00e9\u4e2d\"q\""]}})"
        << true;
    // Blanks around every token and unrelated members of every JSON kind, nested, must be skipped;
    // an empty commands array yields no commands.
    QTest::newRow("spaces and other members")
        << " { \"domain\" : \"server\" , \"x\" : [1, -2.5e3, true, null, {\"k\":[{}]}], \"command\":\"synchronize\", "
           "\"content\" : { \"extra\":{\"a\":\"b\"}, \"commands\" : [ ] , \"state\":\"more\" } } "
        << true;
    // The escaped surrogate pair must become one code point; the raw U+1F600 is two QChars in the
    // QString and four bytes in UTF-8, so both readers meet it differently.
    QTest::newRow("raw non-ASCII and a surrogate pair")
        << QStringLiteral("{\"domain\":\"server\",\"command\":\"synchronize\",\"content\":{\"commands\":"
                          "[\"中文 é\\\"\\ud83d\\ude00 x\",\"\U0001F600\"]}}")
        << true;
    // Commands are mostly escaped JSON: runs of every width between the escapes.
    QTest::newRow("non-ASCII runs between escapes")
        << QStringLiteral("{\"domain\":\"server\",\"command\":\"synchronize\",\"content\":{\"commands\":"
                          "[\"\\\"é\\n中\\\"\U0001F600\\\\z\\u0041\",\"\\\"\\\"\",\"x\\\\\"]}}")
        << true;
    // Numbers as loose as the reader once took them: the document path refuses them.
    for (const char *n : { "1-2.5e3", "01", "1.", ".5", "1e", "1e400", "--1", "+1" }) {
        // Each value sits in an unrelated member, so refusal must come from checking skipped
        // values too, not only those the reader returns.
        QTest::newRow(QByteArray("number ").append(n).constData())
            << QStringLiteral(R"({"domain":"server","x":[%1],"command":"synchronize","content":{"commands":[]}})")
                   .arg(QLatin1String(n))
            << false;
    }
    // The document keeps the first of two members of a name: such a text goes the general way.
    QTest::newRow("domain twice")
        << R"({"domain":"serr","domain":"server","command":"synchronize","content":{"commands":[]}})" << false;
    // A repeated name inside content is refused as well, where taking the first or last member
    // would pick a different array or state.
    QTest::newRow("commands twice")
        << R"({"domain":"server","command":"synchronize","content":{"commands":["a"],"commands":["b"]}})" << false;
    QTest::newRow("state twice")
        << R"({"domain":"server","command":"synchronize","content":{"state":"more","commands":[],"state":"complete"}})"
        << false;
    for (const char *e : { "\\u\t0e9", "\\u 0e9", "\\u+0e9", "\\u-0e9", "\\u0x41" }) {
        QTest::newRow(QByteArray("escape ").append(e).constData())
            << QStringLiteral(R"({"domain":"server","command":"synchronize","content":{"commands":["a%1"]}})")
                   .arg(QLatin1String(e))
            << false;
    }
    // Every number form the grammar allows, including -0, a capital E and a signed exponent, must
    // be accepted.
    QTest::newRow("numbers of the grammar")
        << R"({"domain":"server","x":[0,-0,1.5,-2.5e3,1E+2,3e-2],"command":"synchronize","content":{"commands":[]}})"
        << true;
    // Valid JSON without a commands array is still refused.
    QTest::newRow("no commands") << R"({"domain":"server","command":"synchronize","content":{"state":"complete"}})"
                                 << false;
    // Every array element must be a string.
    QTest::newRow("a command not a string")
        << R"({"domain":"server","command":"synchronize","content":{"commands":["a",1]}})" << false;
    QTest::newRow("cut short") << R"({"domain":"server","command":"synchronize","content":{"commands":["a")" << false;
    QTest::newRow("trailing garbage") << R"({"domain":"server","command":"synchronize","content":{"commands":[]}}x)"
                                      << false;
    // \q is not a JSON escape.
    QTest::newRow("bad escape") << R"({"domain":"server","command":"synchronize","content":{"commands":["\q"]}})"
                                << false;
    // The \x01 puts an unescaped control character inside a string.
    QTest::newRow("raw control char") << QStringLiteral("{\"content\":{\"commands\":[\"a\x01\"]}}") << false;
    QTest::newRow("trailing comma") << R"({"content":{"commands":["a",]}})" << false;
    // The value of x is 200 arrays nested inside one another.
    QTest::newRow("deep nesting") << QStringLiteral("{\"content\":{\"commands\":[]},\"x\":") + QString(200, '[')
            + QString(200, ']')
            + "}" << false;
}

// QJsonDocument::fromJson takes UTF-8 bytes; these overloads let the template pass either kind of
// body to it, bytes unchanged.
QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

QByteArray utf8(const QByteArray &bytes)
{
    return bytes;
}

// The same checks over the text or over its UTF-8 bytes.
template<typename Reader, typename Text> void agreesWithTheJsonParserOn(const Text &body, bool readable)
{
    // A fresh reader per run, so nothing from the text run carries into the byte run.
    Reader reader;
    // QCOMPARE returns from this helper on failure, so later checks only run when open() agreed.
    QCOMPARE(reader.open(body), readable);
    if (!readable)
        return;
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(utf8(body), &error).object();
    // Proves each accepted row is valid JSON before the reader is compared against it.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(reader.domain(), doc.value("domain").toString());
    QCOMPARE(reader.command(), doc.value("command").toString());
    const QJsonObject content = doc.value("content").toObject();
    QCOMPARE(reader.state(), content.value("state").toString());
    QStringList expected, got;
    for (const QJsonValue &v : content.value("commands").toArray())
        expected << v.toString();
    QString c;
    // next() overwrites c and returns false once the array is exhausted; the lists compare order
    // as well as content.
    while (reader.next(&c))
        got << c;
    QCOMPARE(got, expected);
}

void TestSyncBatchReader::agreesWithTheJsonParser()
{
    QFETCH(QString, body);
    QFETCH(bool, readable);
    agreesWithTheJsonParserOn<KeSyncBatchReader>(body, readable);
    // A failure inside the helper only left the helper; stopping here keeps the byte run from
    // reporting the same row again.
    if (QTest::currentTestFailed())
        return;
    agreesWithTheJsonParserOn<KeUtf8SyncBatchReader>(body.toUtf8(), readable);
}

void TestSyncBatchReader::readsFromAnOffset()
{
    const QString frame = QStringLiteral("16#{1:2}#{\"domain\":\"server\",\"command\":\"synchronize\",\"content\":{"
                                         "\"commands\":[\"x\"],\"state\":\"complete\"}}");
    KeSyncBatchReader reader;
    // The start position is just past "}#", the first character of the JSON object after the
    // "16#{1:2}#" header.
    QVERIFY(reader.open(frame, frame.indexOf(QLatin1String("}#")) + 2));
    QCOMPARE(reader.state(), QStringLiteral("complete"));
    QString c;
    QVERIFY(reader.next(&c));
    QCOMPARE(c, QStringLiteral("x"));
    QVERIFY(!reader.next(&c));
    // From position 0 the text begins with "16#", which is not a JSON object.
    QVERIFY(!reader.open(frame)); // the frame header is not JSON
}

void TestSyncBatchReader::bytesThatAreNotUtf8()
{
    // A damaged file still gives its commands; the broken byte is U+FFFD.
    const QByteArray body("{\"domain\":\"server\",\"command\":\"synchronize\",\"content\":{\"commands\":"
                          "[\"a\xff\\nb\",\"\xe4\xb8\xad\"]}}");
    // 0xff never occurs in UTF-8; the \\n in the source is a JSON escape, so the first command
    // holds a real newline, and the second command's three bytes are the UTF-8 form of U+4E2D.
    KeUtf8SyncBatchReader reader;
    QVERIFY(reader.open(body));
    QString c;
    QVERIFY(reader.next(&c));
    // The bad byte becomes a single U+FFFD and decoding goes on at the next byte.
    QCOMPARE(c, QStringLiteral("a\uFFFD\nb"));
    QVERIFY(reader.next(&c));
    QCOMPARE(c, QStringLiteral("\u4e2d"));
    QVERIFY(!reader.next(&c));
}

QTEST_GUILESS_MAIN(TestSyncBatchReader)
#include "tst_syncbatchreader.moc"
