// The crash handler: child programs that die of a null pointer, a stack
// overflow and an abort leave the error line, "CallStack:" and symbolised
// frames of our own code in their report file.

#include <crashhandler.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#if defined(__SANITIZE_ADDRESS__)
// KE_SANITIZED is set when the build uses AddressSanitizer, found either by the GCC macro or, on
// compilers that have __has_feature, by the address_sanitizer feature; childLeavesReport skips all
// its rows under it.
#define KE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KE_SANITIZED 1
#endif
#endif

// One slot checks the frame formatter on its own, and the other runs the crashchild program in
// each crash mode and reads back the report file it leaves.
class TestCrashHandler : public QObject
{
    Q_OBJECT
private slots:
    void frameLine_data();
    void frameLine();
    void childLeavesReport_data();
    void childLeavesReport();
};

// Each row gives the four frame pieces in the order name, module, file, line. An empty name, file
// or line must come out as N/A, and the output keeps two spaces after "File:" and after "Line".
void TestCrashHandler::frameLine_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all known") << QStringList { "main", "kelostudent", "main.cpp", "12" }
                               << "main () : [ kelostudent ] (File:  main.cpp , Line  12 )";
    QTest::newRow("unknown pieces") << QStringList { "", "libc.so.6", "", "" }
                                    << "N/A () : [ libc.so.6 ] (File:  N/A , Line  N/A )";
}

void TestCrashHandler::frameLine()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, expected);
    // pieces.at(0) to at(3) feed the formatter's four parameters in row order, so every row's list
    // must hold four entries.
    QCOMPARE(KeCrashHandler::frameLine(pieces.at(0), pieces.at(1), pieces.at(2), pieces.at(3)), expected);
}

// mode goes to crashchild as its first argument, code is the hexadecimal error code expected in
// the report's error line, and function is the name that must appear in at least one symbolised
// frame.
void TestCrashHandler::childLeavesReport_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("function");
    QTest::newRow("null pointer") << "null"
                                  << "C0000005"
                                  << "crashByNullPointer";
    QTest::newRow("stack overflow") << "overflow"
                                    << "C00000FD"
                                    << "crashByStackOverflow";
    QTest::newRow("abort") << "abort"
                           << "40000015"
                           << "crashByAbort";
}

void TestCrashHandler::childLeavesReport()
{
#ifdef KE_SANITIZED
    QSKIP("the sanitizers handle these signals themselves");
#endif
    QFETCH(QString, mode);
    QFETCH(QString, code);
    QFETCH(QString, function);
    // QTemporaryDir deletes the directory and the report when the slot returns, so each row starts
    // without a report file.
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("crashchild_2019-05-20.log"));
    {
        // An earlier line of the day stays; the report is appended.
        QFile earlier(report);
        // The earlier line is written and the file is closed when the inner block ends, before the
        // child starts, so the child must add to an existing file.
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("2019-05-20 09:00:00 , , Line: 0, Content: before\n");
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // crashchild is expected next to the test binary. Its arguments are the mode and the report
    // path, which it reads as argv[1] and argv[2].
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/crashchild"), { mode, report });
    QVERIFY(child.waitForFinished(60000));
    // CrashExit shows the handler let the process die of the signal rather than turning it into a
    // normal exit code.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece after the final newline, so lines holds only the
    // report's text lines.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four lines is the least a report can have: the earlier line, the error line, the CallStack
    // line and one frame.
    QVERIFY2(lines.size() >= 4, qPrintable(lines.join('\n')));
    QCOMPARE(lines.at(0), QStringLiteral("2019-05-20 09:00:00 , , Line: 0, Content: before"));
    // Each line the handler writes starts the same way: a timestamp, two empty fields and "Line:
    // 0", followed by the content.
    const QRegularExpression prefix(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d , , Line: 0, Content: )"));
    // The address must have at least eight upper-case hex digits and the flags exactly eight.
    const QRegularExpression error(
        prefix.pattern() + QStringLiteral("ErrorCode: %1, Address: [0-9A-F]{8,}, Flags: [0-9A-F]{8}$").arg(code));
    QVERIFY2(error.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).endsWith(QStringLiteral("Content: CallStack:")), qPrintable(lines.at(2)));
    // A frame of our own code with its name, module, file and line.
    const QRegularExpression ours(prefix.pattern()
        + QStringLiteral(R"(.*%1.* \(\) : \[ crashchild \] \(File:  \S*crashchild\.cpp , Line  \d+ \)$)")
              .arg(function));
    bool found = false;
    // Frames start at index 3. The loop keeps going after a match, so the prefix of every frame
    // line is checked, not just the lines before the match.
    for (int i = 3; i < lines.size(); ++i) {
        QVERIFY2(prefix.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
        found = found || ours.match(lines.at(i)).hasMatch();
    }
    QVERIFY2(found, qPrintable(lines.join('\n')));
    // At most 64 frame lines may follow the three fixed lines, even in overflow mode, where the
    // child's stack holds many recursive calls.
    QVERIFY(lines.size() <= 3 + 64);
}

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
