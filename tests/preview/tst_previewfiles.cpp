// The file list's rules (preview/ui/js/Files.js): rows from cloud-disk
// entries, what a double-click opens, icons, page counters and permissions.
#include <testenv.h>

#include <QJSEngine>
#include <QtTest>

class TestPreviewFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rows_data();
    void rows();
    void actions_data();
    void actions();
    void icons_data();
    void icons();
    void pageCounterAndAddress();
    void permissions_data();
    void permissions();
    void clock();

private:
    // Looks the function up on the script's global object, so only top-level functions of the
    // evaluated script are found; an error result is logged and still returned, so the comparison
    // after it fails rather than the call aborting the slot.
    QJSValue call(const char *function, const QJSValueList &args)
    {
        const QJSValue result = m_engine.globalObject().property(function).call(args);
        if (result.isError())
            qWarning() << result.toString();
        return result;
    }
    // Turns a map into a script object whose properties carry the map's keys, the shape the list
    // functions read from an entry.
    QJSValue object(const QVariantMap &map) { return m_engine.toScriptValue(map); }

    // Shared by every slot; initTestCase must run first so that the script's functions exist on
    // this engine's global object.
    QJSEngine m_engine;
};

void TestPreviewFiles::initTestCase()
{
    QFile file(TestEnv::sourceDir() + "/preview/ui/js/Files.js");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The QML-only pragma line aside, the file is plain script.
    const QString code = QString::fromUtf8(file.readAll()).remove(".pragma library");
    // Passing the file name makes script errors name the list script; a failed evaluation stops
    // the whole test case, since no later slot could find its functions.
    const QJSValue result = m_engine.evaluate(code, file.fileName());
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
}

void TestPreviewFiles::rows_data()
{
    // Each row picks the entry kind and the page count rowOf must report for it; the entry is the
    // same for every row, so the number shows which field the count came from.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("pages");
    // endPage 9, totalPage 7.
    QTest::newRow("static document: endPage") << 2 << 9;
    // Kind 3 counts one page less than endPage: 9 - 1 = 8.
    QTest::newRow("dynamic document: endPage - 1") << 3 << 8;
    // Kinds 0, 1 and 4 ignore endPage and take totalPage, giving 7.
    QTest::newRow("H5: totalPage") << 0 << 7;
    QTest::newRow("media: totalPage") << 1 << 7;
    QTest::newRow("picture: totalPage") << 4 << 7;
}

void TestPreviewFiles::rows()
{
    QFETCH(int, type);
    QFETCH(int, pages);
    // Only type varies between rows; every other field is checked to be carried over under the
    // row's own names: id becomes fileId as a string, docType fills both suffix and docType, and
    // date becomes updateDate.
    const QJSValue row = call("rowOf",
        { object({ { "id", 9001 }, { "name", "讲义.pdf" }, { "docType", "pdf" }, { "date", "2026-12-01 10:20" },
            { "type", type }, { "status", 1 }, { "path", "http://h/v?type=2" }, { "endPage", 9 },
            { "totalPage", 7 } }) });
    QCOMPARE(row.property("totalPage").toInt(), pages);
    // The numeric id 9001 must come back as the text "9001", not as a number.
    QCOMPARE(row.property("fileId").toString(), QStringLiteral("9001"));
    QCOMPARE(row.property("name").toString(), QStringLiteral("讲义.pdf"));
    QCOMPARE(row.property("suffix").toString(), QStringLiteral("pdf"));
    QCOMPARE(row.property("docType").toString(), QStringLiteral("pdf"));
    QCOMPARE(row.property("updateDate").toString(), QStringLiteral("2026-12-01 10:20"));
    QCOMPARE(row.property("path").toString(), QStringLiteral("http://h/v?type=2"));
    QCOMPARE(row.property("type").toInt(), type);
    QCOMPARE(row.property("status").toInt(), 1);
}

void TestPreviewFiles::actions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("action");
    // A status other than 1 gives no action whatever the kind, as these first two rows show with
    // kinds that would open in the web view at status 1.
    QTest::newRow("converting") << 2 << 0 << "pdf"
                                << "none";
    QTest::newRow("conversion failed") << 3 << 2 << "ppt"
                                       << "none";
    // Kinds 0, 2, 3, 5 and 6 open in the web view whatever the suffix, even an empty one.
    QTest::newRow("H5") << 0 << 1 << "h5"
                        << "web";
    QTest::newRow("static document") << 2 << 1 << "pdf"
                                     << "web";
    QTest::newRow("dynamic document") << 3 << 1 << "ppt"
                                      << "web";
    QTest::newRow("kind 5") << 5 << 1 << "h5"
                            << "web";
    QTest::newRow("kind 6") << 6 << 1 << ""
                            << "web";
    // Kind 1 is decided by the suffix, without regard to case: mp3, wav and wma play as audio,
    // mp4, rmvb and avi as video, and any other suffix gets no action.
    QTest::newRow("mp3") << 1 << 1 << "mp3"
                         << "audio";
    QTest::newRow("WAV in capitals") << 1 << 1 << "WAV"
                                     << "audio";
    QTest::newRow("wma") << 1 << 1 << "wma"
                         << "audio";
    QTest::newRow("mp4") << 1 << 1 << "mp4"
                         << "video";
    QTest::newRow("rmvb") << 1 << 1 << "rmvb"
                          << "video";
    QTest::newRow("avi") << 1 << 1 << "avi"
                         << "video";
    QTest::newRow("media of another kind") << 1 << 1 << "flac"
                                           << "none";
    // Kind 4 opens as a picture.
    QTest::newRow("picture") << 4 << 1 << "png"
                             << "picture";
    // A kind outside the listed ones gets no action even with a document suffix.
    QTest::newRow("unknown kind") << 9 << 1 << "pdf"
                                  << "none";
}

void TestPreviewFiles::actions()
{
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(QString, suffix);
    QFETCH(QString, action);
    // The entry holds only type, status and suffix, so actionOf must decide from those three
    // fields alone.
    QCOMPARE(call("actionOf", { object({ { "type", type }, { "status", status }, { "suffix", suffix } }) }).toString(),
        action);
}

void TestPreviewFiles::icons_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("icon");
    QTest::newRow("pdf") << "pdf"
                         << "ico_pdf";
    QTest::newRow("ppt") << "ppt"
                         << "ico_ppt";
    // pptx shares the ppt icon, and wmv maps to the video icon like the video suffixes of
    // actionOf.
    QTest::newRow("pptx") << "pptx"
                          << "ico_ppt";
    QTest::newRow("doc") << "doc"
                         << "ico_doc";
    QTest::newRow("h5") << "h5"
                        << "ico_h5";
    QTest::newRow("mp3") << "mp3"
                         << "ico_audio";
    QTest::newRow("wav") << "wav"
                         << "ico_audio";
    QTest::newRow("wmv") << "wmv"
                         << "ico_video";
    QTest::newRow("png") << "png"
                         << "ico_picture";
    // An empty suffix falls back to the picture icon rather than to no icon.
    QTest::newRow("none") << ""
                          << "ico_picture";
}

void TestPreviewFiles::icons()
{
    QFETCH(QString, suffix);
    QFETCH(QString, icon);
    const QString url = call("iconOf", { suffix }).toString();
    // The icon is named as a Qt resource path, so its name must match an image file; the next
    // check ties that name to the source tree.
    QCOMPARE(url, "qrc:/images/" + icon + ".png");
    // Every icon the list can name is in the program's resources.
    QVERIFY(QFile::exists(TestEnv::sourceDir() + "/preview/ui/images/" + icon + ".png"));
}

void TestPreviewFiles::pageCounterAndAddress()
{
    // For an address that already has a query, webAddress appends the control flag after an
    // ampersand.
    QCOMPARE(call("webAddress", { "http://h/view/9?type=5" }).toString(),
        QStringLiteral("http://h/view/9?type=5&control=true"));
    // The counter shows for type=5 and not for type=2; the two addresses differ only in that query
    // value.
    QVERIFY(call("showsPageCounter", { "http://h/view/9?type=5&control=true" }).toBool());
    QVERIFY(!call("showsPageCounter", { "http://h/view/9?type=2&control=true" }).toBool());
}

void TestPreviewFiles::permissions_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("granted");
    // An origin is granted only when its scheme, host and port equal the courseware's; a trailing
    // slash or an upper-case scheme still match.
    QTest::newRow("the courseware's own origin") << "http://127.0.0.1:4000" << true;
    QTest::newRow("with a trailing slash") << "http://127.0.0.1:4000/" << true;
    QTest::newRow("in capitals") << "HTTP://127.0.0.1:4000" << true;
    QTest::newRow("another port") << "http://127.0.0.1:4001" << false;
    QTest::newRow("another host") << "http://ads.example.org" << false;
    QTest::newRow("another scheme") << "https://127.0.0.1:4000" << false;
    // Port 400 is a text prefix of 4000, so this row refuses a match on the leading characters
    // alone.
    QTest::newRow("a prefix of the host") << "http://127.0.0.1:400" << false;
    QTest::newRow("nothing") << "" << false;
}

void TestPreviewFiles::permissions()
{
    QFETCH(QString, origin);
    QFETCH(bool, granted);
    // The courseware address carries a path and a query; only its origin is compared with the
    // asking one.
    const QString course = "http://127.0.0.1:4000/clouddisk/view/9003?type=5&control=true";
    QCOMPARE(call("grantsPermission", { origin, course }).toBool(), granted);
}

void TestPreviewFiles::clock()
{
    // clock takes milliseconds and drops the fraction of a second: 3999 ms gives 3 s, and 3723000
    // ms gives 3723 s, that is 1 h 2 min 3 s.
    QCOMPARE(call("clock", { 0 }).toString(), QStringLiteral("00:00:00"));
    QCOMPARE(call("clock", { 3999 }).toString(), QStringLiteral("00:00:03"));
    QCOMPARE(call("clock", { 3723000 }).toString(), QStringLiteral("01:02:03"));
    // A negative time shows as zero rather than as a negative clock.
    QCOMPARE(call("clock", { -5 }).toString(), QStringLiteral("00:00:00"));
}

// No GUI application is needed: the script engine runs under a core application.
QTEST_GUILESS_MAIN(TestPreviewFiles)
#include "tst_previewfiles.moc"
