/*
 * Tests the courseware hub singleton and its signals. A Recorder connects to every hub signal by
 * index and catches each delivery in qt_metacall, keeping the signature, the arguments and the
 * receiving thread. QueuedReceiver puts a Recorder in its own thread so that deliveries are
 * queued, and compareEmissions checks order, thread, argument types and argument values against
 * expected lists. Other tests pin the signal index order, raise the signals that have no sender by
 * name, and follow how getInstance, release and direct construction or deletion set the static
 * instance. cleanup releases the hub after each test.
 */
#include <kecoursewaremanager.h>

#include <QJsonArray>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// One received signal, as the Recorder stored it or as a test expects it.
struct Emission
{
    QByteArray signature;
    QVariantList args;
    // Expected entries leave this null; compareEmissions takes the thread as a separate argument.
    QThread *thread = nullptr;
};
using Emissions = QList<Emission>;
using Sender = std::function<void(KeCoursewareManager *)>;

// Takes every signal of a hub with the given connection type and keeps what
// arrived, with the thread it arrived in. Like QSignalSpy, it receives the
// signals through its own meta-call, so one object hears all of them.
class Recorder : public QObject
{
public:
    // Recorder has no Q_OBJECT, so its meta-object is QObject's. Each receiver index is QObject's
    // method count plus the hub's signal index i. In qt_metacall, QObject::qt_metacall subtracts
    // that count and returns i, which is used against the hub's meta-object.
    Recorder(KeCoursewareManager *hub, Qt::ConnectionType type, QThread *thread = nullptr)
    {
        if (thread)
            moveToThread(thread);
        const QMetaObject &mo = KeCoursewareManager::staticMetaObject;
        // Starting at methodOffset skips the inherited QObject methods, so only the hub's own
        // methods are considered.
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            if (mo.method(i).methodType() == QMetaMethod::Signal)
                QMetaObject::connect(hub, i, this, QObject::staticMetaObject.methodCount() + i, type);
        }
    }

    // std::exchange returns what was gathered and leaves the list empty, so each call sees only
    // new emissions.
    Emissions take()
    {
        // Anything queued to this object before now has been delivered once
        // this call comes back.
        if (thread() != QThread::currentThread())
            QMetaObject::invokeMethod(
                this, [] {}, Qt::BlockingQueuedConnection);
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_emissions, {});
    }

    int qt_metacall(QMetaObject::Call call, int id, void **a) override
    {
        id = QObject::qt_metacall(call, id, a);
        // A negative id means QObject handled the call itself; calls of any other kind pass
        // straight through.
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        const QMetaMethod signal = KeCoursewareManager::staticMetaObject.method(id);
        Emission e { signal.methodSignature(), {}, QThread::currentThread() };
        for (int i = 0; i < signal.parameterCount(); ++i)
            e.args << QVariant(signal.parameterType(i), a[i + 1]);
        // A queued recorder appends in its own thread while take() reads from the test thread.
        QMutexLocker lock(&m_mutex);
        m_emissions << e;
        // Returning -1 marks the call as handled.
        return -1;
    }

private:
    QMutex m_mutex;
    Emissions m_emissions;
};

// A recorder living in a thread of its own, so that every signal reaches it
// queued.
struct QueuedReceiver
{
    explicit QueuedReceiver(KeCoursewareManager *hub)
    {
        // The thread is started before the recorder is created and moved into it.
        thread.start();
        recorder = std::make_unique<Recorder>(hub, Qt::QueuedConnection, &thread);
    }
    // The destructor body runs before any member is destroyed, so the thread has stopped before
    // the recorder and then the thread object are torn down.
    ~QueuedReceiver()
    {
        thread.quit();
        thread.wait();
    }
    QThread thread;
    std::unique_ptr<Recorder> recorder; // deleted after the thread has ended
};

// Signature lists are compared first, so a wrong order or count shows as a readable diff. Once
// they match, expected can be indexed by actual's size.
void compareEmissions(const Emissions &actual, const Emissions &expected, QThread *thread)
{
    QStringList got;
    for (const Emission &e : actual)
        got << QString::fromLatin1(e.signature);
    QStringList want;
    for (const Emission &e : expected)
        want << QString::fromLatin1(e.signature);
    QCOMPARE(got, want);
    for (int i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i].thread, thread);
        QCOMPARE(actual[i].args.size(), expected[i].args.size());
        for (int j = 0; j < actual[i].args.size(); ++j) {
            const QVariant &a = actual[i].args[j];
            const QVariant &e = expected[i].args[j];
            // Types are compared before values so that, for example, an int where a long is
            // expected fails instead of converting.
            QCOMPARE(a.userType(), e.userType());
            if (e.userType() == QMetaType::QJsonObject)
                QCOMPARE(a.toJsonObject(), e.toJsonObject());
            else
                QCOMPARE(a, e);
        }
    }
}

// Helper that builds an expected entry with no thread.
Emission emission(const char *signature, QVariantList args = {})
{
    return { signature, args, nullptr };
}

// Wraps a value as long so its type matches the long parameters of sigPlanChange and
// sigCurrentColumn; a bare literal would be an int.
QVariant l(long v)
{
    return QVariant::fromValue(v);
}

// 0.75, 2.5 and 0.125 are exact in binary, so the doubles can be compared exactly.
MessageModel page(const QString &bgimg, const QString &questionId)
{
    MessageModel m;
    m.bgimg = bgimg;
    m.questionId = questionId;
    m.width = 0.75;
    m.height = 2.5;
    m.offsetY = 0.125;
    m.currentPage = 3;
    m.totalPage = 8;
    m.messages << Msg { QStringLiteral("{\"domain\":\"draw\"}"), QStringLiteral("t1") };
    return m;
}

} // namespace

// Registering the sender type lets a whole call be stored in a data column.
Q_DECLARE_METATYPE(Sender)
Q_DECLARE_METATYPE(Emissions)

class TestCoursewareManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signalsKeepTheirIndexOrder();
    void everySenderRaisesItsSignal_data();
    void everySenderRaisesItsSignal();
    void signalsWithoutSenderTravelByName();
    void releaseWithoutInstanceDoesNothing();
    void getInstanceAfterReleaseIsANewObject();
    void deletingADirectObjectClearsTheInstance();
    void cleanup();
};

void TestCoursewareManager::initTestCase()
{
    // The hub registers the page type for queued receivers itself: nothing
    // in this host does before it.
    QCOMPARE(QMetaType::type("MessageModel"), int(QMetaType::UnknownType));
    // The first getInstance creates the hub, and that is when the registration must happen.
    KeCoursewareManager::getInstance();
    QVERIFY(QMetaType::type("MessageModel") != QMetaType::UnknownType);
}

void TestCoursewareManager::cleanup()
{
    // Runs after every test function, so each starts without a hub.
    KeCoursewareManager::release();
}

void TestCoursewareManager::signalsKeepTheirIndexOrder()
{
    // Hosts may address the signals by index.
    const QStringList expected {
        "sigCurrentQuestionId(QString,QString,QString,double,bool)",
        "sigCurrentCourse(QString)",
        "sigPageSaveInsert(QString,int)",
        "sigSynCoursewareType(int,QString)",
        "sigSynCoursewareInfo(QJsonObject)",
        "sigSynCoursewareStep(QString,int)",
        "sigShowCourseware()",
        "sigHideCourseware()",
        "sigPlanChange(long,long,long)",
        "sigCurrentColumn(long,long)",
        "sigOffsetY(double)",
        "sigAuthTeaOffsetY(double)",
        "sigAuthStuOffsetY(double)",
        "sigDrawPage(MessageModel)",
        "sigTotalPage(int)",
        "sigIsCourseWare(bool)",
        "sigEnterOrSync(int)",
        "sigSendUrl(QString,double,double,bool,QString)",
        "sigCurrentPage(int)",
        "sigPlayAnimation(QString,int)",
        "sigH5GoPage(int,int)",
        "sigH5Page(int,int)",
        "sigH5TeaAuthPage(int,int)",
        "sigH5AddPage()",
        "sigH5DelPage()",
        "sigAnimationInfo(int,int)",
        "sigCurrentCourseId(QString)",
        "sigCurrentDocName(QString)",
        "sigWindowUpdate(QJsonObject)",
        "sigDocLayout(int)",
    };
    const QMetaObject &mo = KeCoursewareManager::staticMetaObject;
    QStringList names;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        // Every method the hub adds must be a signal, so adding any slot or invokable breaks this
        // test, as does any change of order.
        QCOMPARE(mo.method(i).methodType(), QMetaMethod::Signal);
        names << QString::fromLatin1(mo.method(i).methodSignature());
    }
    QCOMPARE(names, expected);
}

void TestCoursewareManager::everySenderRaisesItsSignal_data()
{
    QTest::addColumn<Sender>("send");
    QTest::addColumn<Emissions>("expected");

    using M = KeCoursewareManager;
    // Non-ASCII text checks that strings arrive unchanged.
    const QString q = QStringLiteral("题7");
    const QJsonObject info { { "docId", "D1" }, { "pages", QJsonArray { 1, 2 } } };

    QTest::newRow("currentQuestionId") << Sender([q](M *h) { h->sendSigCurrentQuestionId("p7", "c3", q, 0.375, true); })
                                       << Emissions { emission(
                                              "sigCurrentQuestionId(QString,QString,QString,double,bool)",
                                              { "p7", "c3", q, 0.375, true }) };
    QTest::newRow("synCoursewareType") << Sender([](M *h) {
        h->sendSigSynCoursewareType(2, "http://127.0.0.1/h5");
    }) << Emissions { emission("sigSynCoursewareType(int,QString)", { 2, "http://127.0.0.1/h5" }) };
    QTest::newRow("synCoursewareInfo") << Sender([info](M *h) { h->sendSigSynCoursewareInfo(info); })
                                       << Emissions { emission("sigSynCoursewareInfo(QJsonObject)", { info }) };
    QTest::newRow("synCoursewareStep") << Sender([](M *h) { h->sendSigSynCoursewareStep("pg4", 5); })
                                       << Emissions { emission("sigSynCoursewareStep(QString,int)", { "pg4", 5 }) };
    QTest::newRow("showCourseware") << Sender([](M *h) { h->sendSigShowCourseware(); })
                                    << Emissions { emission("sigShowCourseware()") };
    QTest::newRow("hideCourseware") << Sender([](M *h) { h->sendSigHideCourseware(); })
                                    << Emissions { emission("sigHideCourseware()") };
    QTest::newRow("planChange") << Sender([](M *h) {
        // 4000000001 and 4000000002 lie above the 32-bit int maximum of 2147483647, and l() keeps
        // them typed as long.
        h->sendSigPlanChange(4000000001L, 12, -3);
    }) << Emissions { emission("sigPlanChange(long,long,long)", { l(4000000001L), l(12), l(-3) }) };
    QTest::newRow("currentColumn") << Sender([](M *h) { h->sendSigCurrentColumn(77, 4000000002L); })
                                   << Emissions { emission("sigCurrentColumn(long,long)", { l(77), l(4000000002L) }) };
    QTest::newRow("offsetY") << Sender([](M *h) { h->sendSigOffsetY(1.5); })
                             << Emissions { emission("sigOffsetY(double)", { 1.5 }) };
    QTest::newRow("authTeaOffsetY") << Sender([](M *h) { h->sendSigAuthTeaOffsetY(0.25); })
                                    << Emissions { emission("sigAuthTeaOffsetY(double)", { 0.25 }) };
    QTest::newRow("authStuOffsetY") << Sender([](M *h) { h->sendSigAuthStuOffsetY(-0.5); })
                                    << Emissions { emission("sigAuthStuOffsetY(double)", { -0.5 }) };
    QTest::newRow("isCourseWare") << Sender([](M *h) { h->sendSigIsCourseWare(true); })
                                  << Emissions { emission("sigIsCourseWare(bool)", { true }) };
    QTest::newRow("enterOrSync") << Sender([](M *h) { h->sendSigEnterOrSync(2); })
                                 << Emissions { emission("sigEnterOrSync(int)", { 2 }) };
    QTest::newRow("playAnimation") << Sender([](M *h) { h->sendSigPlayAnimation("pg2", 6); })
                                   << Emissions { emission("sigPlayAnimation(QString,int)", { "pg2", 6 }) };
    QTest::newRow("h5GoPage") << Sender([](M *h) { h->sendSigH5GoPage(3, 9); })
                              << Emissions { emission("sigH5GoPage(int,int)", { 3, 9 }) };
    QTest::newRow("h5Page") << Sender([](M *h) { h->sendSigH5Page(4, 10); })
                            << Emissions { emission("sigH5Page(int,int)", { 4, 10 }) };
    // The sender's name differs from the signal it raises: sendSigTeaAuthH5GoPage raises
    // sigH5TeaAuthPage.
    QTest::newRow("teaAuthH5GoPage") << Sender([](M *h) { h->sendSigTeaAuthH5GoPage(5, 11); })
                                     << Emissions { emission("sigH5TeaAuthPage(int,int)", { 5, 11 }) };
    QTest::newRow("h5AddPage") << Sender([](M *h) { h->sendSigH5AddPage(); })
                               << Emissions { emission("sigH5AddPage()") };
    QTest::newRow("h5DelPage") << Sender([](M *h) { h->sendSigH5DelPage(); })
                               << Emissions { emission("sigH5DelPage()") };
    QTest::newRow("animationInfo") << Sender([](M *h) { h->sendSigAnimationInfo(7, 2); })
                                   << Emissions { emission("sigAnimationInfo(int,int)", { 7, 2 }) };
    QTest::newRow("currentCourseId") << Sender([](M *h) { h->sendSigCurrentCourseId("cw-19"); })
                                     << Emissions { emission("sigCurrentCourseId(QString)", { "cw-19" }) };
    QTest::newRow("currentDocName") << Sender([](M *h) { h->sendSigCurrentDocName("第三课.pdf"); })
                                    << Emissions { emission("sigCurrentDocName(QString)", { "第三课.pdf" }) };
    QTest::newRow("windowUpdate") << Sender([info](M *h) { h->sendSigWindowUpdate(info); })
                                  << Emissions { emission("sigWindowUpdate(QJsonObject)", { info }) };
    QTest::newRow("docLayout") << Sender([](M *h) { h->sendSigDocLayout(1); })
                               << Emissions { emission("sigDocLayout(int)", { 1 }) };

    // A page is told as its parts, in this order; only a question page
    // with a picture is a long image.
    const auto drawPage = [](const MessageModel &m, bool isLongImg) {
        // Sending a page raises these four signals and not sigDrawPage itself.
        return Emissions { emission("sigOffsetY(double)", { m.offsetY }),
            emission("sigSendUrl(QString,double,double,bool,QString)",
                { m.bgimg, m.width, m.height, isLongImg, m.questionId }),
            emission("sigCurrentPage(int)", { m.currentPage }), emission("sigTotalPage(int)", { m.totalPage }) };
    };
    // A question with a picture is a long image; a picture with no question, or a question with no
    // picture, is not.
    const MessageModel question = page("http://127.0.0.1/q.png", "q42");
    const MessageModel picture = page("http://127.0.0.1/c1.png", "");
    const MessageModel noPicture = page("", "q42");
    QTest::newRow("drawPage question picture")
        << Sender([question](M *h) { h->sendSigDrawPage(question); }) << drawPage(question, true);
    QTest::newRow("drawPage plain picture")
        << Sender([picture](M *h) { h->sendSigDrawPage(picture); }) << drawPage(picture, false);
    QTest::newRow("drawPage question without picture")
        << Sender([noPicture](M *h) { h->sendSigDrawPage(noPicture); }) << drawPage(noPicture, false);
}

void TestCoursewareManager::everySenderRaisesItsSignal()
{
    QFETCH(Sender, send);
    QFETCH(Emissions, expected);

    KeCoursewareManager *hub = KeCoursewareManager::getInstance();
    // Both receivers are in place before the send, one in this thread and one in its own thread.
    Recorder direct(hub, Qt::DirectConnection);
    QueuedReceiver queued(hub);

    send(hub);

    // Receivers in the caller's thread have heard it when the sender returns.
    compareEmissions(direct.take(), expected, QThread::currentThread());
    // compareEmissions can only return from itself on failure, so the test stops here instead of
    // reporting the queued side as well.
    if (QTest::currentTestFailed())
        return;
    // take() blocks until the queued deliveries have arrived.
    compareEmissions(queued.recorder->take(), expected, &queued.thread);
}

void TestCoursewareManager::signalsWithoutSenderTravelByName()
{
    KeCoursewareManager *hub = KeCoursewareManager::getInstance();
    QueuedReceiver queued(hub);
    const MessageModel m = page("http://127.0.0.1/long.png", "q5");

    // These signals have no sendSig method, so they are raised by name, as a host would do.
    QVERIFY(QMetaObject::invokeMethod(hub, "sigCurrentCourse", Q_ARG(QString, "cw-1")));
    QVERIFY(QMetaObject::invokeMethod(hub, "sigPageSaveInsert", Q_ARG(QString, "cw-1"), Q_ARG(int, 4)));
    // Passing MessageModel by name relies on the type registration the hub performs, checked in
    // initTestCase.
    QVERIFY(QMetaObject::invokeMethod(hub, "sigDrawPage", Q_ARG(MessageModel, m)));

    const Emissions got = queued.recorder->take();
    QCOMPARE(got.size(), 3);
    compareEmissions(got.mid(0, 2),
        { emission("sigCurrentCourse(QString)", { "cw-1" }),
            emission("sigPageSaveInsert(QString,int)", { "cw-1", 4 }) },
        &queued.thread);
    // The page argument is checked by hand: sameContent first, then the page numbers separately.
    QCOMPARE(got[2].signature, QByteArray("sigDrawPage(MessageModel)"));
    QCOMPARE(got[2].thread, &queued.thread);
    const MessageModel arrived = qvariant_cast<MessageModel>(got[2].args.value(0));
    QVERIFY(arrived.sameContent(m));
    QCOMPARE(arrived.currentPage, m.currentPage);
    QCOMPARE(arrived.totalPage, m.totalPage);
}

void TestCoursewareManager::releaseWithoutInstanceDoesNothing()
{
    KeCoursewareManager::release();
    // The static instance pointer is reachable from here, and it stays null.
    QVERIFY(!KeCoursewareManager::m_KeCoursewareManager);
    // A second release with no instance must be harmless too.
    KeCoursewareManager::release();
    QVERIFY(!KeCoursewareManager::m_KeCoursewareManager);
}

void TestCoursewareManager::getInstanceAfterReleaseIsANewObject()
{
    QPointer<KeCoursewareManager> first = KeCoursewareManager::getInstance();
    QCOMPARE(KeCoursewareManager::getInstance(), first.data());
    // The instance has no parent, so only release() or an explicit delete ends it.
    QVERIFY(!first->parent());
    QSignalSpy heardByFirst(first.data(), &KeCoursewareManager::sigShowCourseware);

    KeCoursewareManager::release();
    // release() deletes the object, which the QPointer sees.
    QVERIFY(first.isNull());
    QVERIFY(!KeCoursewareManager::m_KeCoursewareManager);

    KeCoursewareManager *second = KeCoursewareManager::getInstance();
    QVERIFY(second);
    QSignalSpy heardBySecond(second, &KeCoursewareManager::sigShowCourseware);
    second->sendSigShowCourseware();
    QCOMPARE(heardBySecond.count(), 1);
    QCOMPARE(heardByFirst.count(), 0); // receivers must connect again
}

void TestCoursewareManager::deletingADirectObjectClearsTheInstance()
{
    KeCoursewareManager::release();

    // Constructing a hub directly makes it the instance that getInstance returns.
    auto direct = std::make_unique<KeCoursewareManager>();
    QCOMPARE(KeCoursewareManager::getInstance(), direct.get());
    direct.reset();
    // Not left pointing at the deleted object.
    QVERIFY(!KeCoursewareManager::m_KeCoursewareManager);
    QPointer<KeCoursewareManager> next = KeCoursewareManager::getInstance();
    QVERIFY(next);
    QSignalSpy spy(next.data(), &KeCoursewareManager::sigDocLayout);
    next->sendSigDocLayout(3);
    QCOMPARE(spy.count(), 1);
    KeCoursewareManager::release();

    // The latest object is the instance; deleting an earlier one leaves it.
    auto earlier = std::make_unique<KeCoursewareManager>();
    auto later = std::make_unique<KeCoursewareManager>();
    QCOMPARE(KeCoursewareManager::getInstance(), later.get());
    earlier.reset();
    QCOMPARE(KeCoursewareManager::getInstance(), later.get());
    later.reset();
    QVERIFY(!KeCoursewareManager::m_KeCoursewareManager);
}

// Builds a test main around QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCoursewareManager)
#include "tst_coursewaremanager.moc"
