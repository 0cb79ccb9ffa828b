// A host of the hands-up plug-in: it loads the module as a host program
// would and knows nothing of it but the interface header.
#include <ihandsupctrl.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPluginLoader>
#include <QPointer>
#include <QtTest>

#include <functional>

using Operation = std::function<int(IHandsUpCtrl *)>;
// Registering the callable type lets an interface call be stored in a data column.
Q_DECLARE_METATYPE(Operation)

class TestHandsUpPlugin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void metadata();
    void castThroughTheInterfaceId();
    void instanceIsRemadeWhenDeleted();
    void messageTable_data();
    void messageTable();
    void handsUpEventThroughTheInterface();

private:
    // The module path comes from a compile-time string definition.
    QPluginLoader m_loader { QStringLiteral(KE_HANDSUP_PLUGIN) };
};

void TestHandsUpPlugin::initTestCase()
{
    // Every other test relies on this load; on failure the loader's error text is shown.
    QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
}

void TestHandsUpPlugin::metadata()
{
    const QJsonObject meta = m_loader.metaData();
    // The literal and the header's macro must agree, so a host compiled from the header expects
    // the same IID the module declares.
    QCOMPARE(meta.value("IID").toString(), QStringLiteral("org.qt-project.Qt.Plugin.IHandsUpCtrl/1.0"));
    QCOMPARE(meta.value("IID").toString(), QStringLiteral(IHandsUpCtrl_iid));
    QCOMPARE(meta.value("className").toString(), QStringLiteral("KeHandsUpManager"));
    // The plug-in declares an empty "Keys" array and nothing else.
    QCOMPARE(meta.value("MetaData").toObject(), (QJsonObject { { "Keys", QJsonArray() } }));
    // The debug flag must match the build mode of this host.
    QVERIFY(meta.value("debug").isBool());
#ifdef QT_NO_DEBUG
    QCOMPARE(meta.value("debug").toBool(), false);
#else
    QCOMPARE(meta.value("debug").toBool(), true);
#endif
    // The Qt this host was built with, as the plug-in was; the metadata
    // keeps the major and minor version only.
    QCOMPARE(meta.value("version").toInt(), QT_VERSION_CHECK(QT_VERSION_MAJOR, QT_VERSION_MINOR, 0));
}

void TestHandsUpPlugin::castThroughTheInterfaceId()
{
    QObject *instance = m_loader.instance();
    QVERIFY(instance);
    QCOMPARE(instance->metaObject()->className(), "KeHandsUpManager");
    // The cast succeeds through the interface ID, without the concrete class header.
    IHandsUpCtrl *ctrl = qobject_cast<IHandsUpCtrl *>(instance);
    QVERIFY(ctrl);
    // The cast and static_cast give the same address, so the interface pointer is the object
    // itself.
    QCOMPARE(static_cast<QObject *>(ctrl), instance);
    // qt_metacast answers to the IID, the interface class name and the concrete class name, but
    // not to another IID version.
    QCOMPARE(instance->qt_metacast(IHandsUpCtrl_iid), static_cast<void *>(ctrl));
    QCOMPARE(instance->qt_metacast("IHandsUpCtrl"), static_cast<void *>(ctrl));
    QVERIFY(instance->qt_metacast("KeHandsUpManager"));
    QVERIFY(!instance->qt_metacast("org.qt-project.Qt.Plugin.IHandsUpCtrl/2.0"));
}

void TestHandsUpPlugin::instanceIsRemadeWhenDeleted()
{
    QPointer<QObject> first = m_loader.instance();
    QVERIFY(first);
    // Repeated calls hand back the same object.
    QCOMPARE(m_loader.instance(), first.data());
    delete first.data(); // a host may delete the plug-in object
    // The QPointer becomes null on deletion, which confirms the object really went away.
    QVERIFY(first.isNull());
    // After the deletion the loader builds a new instance, and it still casts to the interface.
    QObject *second = m_loader.instance();
    QVERIFY(second);
    QVERIFY(qobject_cast<IHandsUpCtrl *>(second));
}

void TestHandsUpPlugin::messageTable_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("message");

    // The group id string is turned into a number: "12" gives 12.
    QTest::newRow("request") << Operation([](IHandsUpCtrl *c) { return c->requestHandsUp("u1", "12"); })
                             << QByteArray(R"({"groupId":12,"type":"req","uid":"u1"})");
    // Text that is not a number, such as "g12" or an empty string, gives groupId 0.
    QTest::newRow("request, group id not a number")
        << Operation([](IHandsUpCtrl *c) { return c->requestHandsUp("u1", "g12"); })
        << QByteArray(R"({"groupId":0,"type":"req","uid":"u1"})");
    QTest::newRow("cancel") << Operation([](IHandsUpCtrl *c) { return c->cancelHandsUp("u2", "7"); })
                            << QByteArray(R"({"groupId":7,"type":"cancel","uid":"u2"})");
    QTest::newRow("cancel, empty group id") << Operation([](IHandsUpCtrl *c) { return c->cancelHandsUp("u2", ""); })
                                            << QByteArray(R"({"groupId":0,"type":"cancel","uid":"u2"})");
    // Operation codes 1 to 4 map to forceUp, forceDown, agree and refused; any other code gives an
    // empty type.
    QTest::newRow("forceUp") << Operation([](IHandsUpCtrl *c) { return c->operateHandsUp("s1", 5, 1); })
                             << QByteArray(R"({"groupId":5,"type":"forceUp","uid":"s1"})");
    QTest::newRow("forceDown") << Operation([](IHandsUpCtrl *c) { return c->operateHandsUp("s1", 5, 2); })
                               << QByteArray(R"({"groupId":5,"type":"forceDown","uid":"s1"})");
    QTest::newRow("agree") << Operation([](IHandsUpCtrl *c) { return c->operateHandsUp("s2", 6, 3); })
                           << QByteArray(R"({"groupId":6,"type":"agree","uid":"s2"})");
    QTest::newRow("refused") << Operation([](IHandsUpCtrl *c) { return c->operateHandsUp("s2", 6, 4); })
                             << QByteArray(R"({"groupId":6,"type":"refused","uid":"s2"})");
    QTest::newRow("unknown operation 9") << Operation([](IHandsUpCtrl *c) { return c->operateHandsUp("s3", 8, 9); })
                                         << QByteArray(R"({"groupId":8,"type":"","uid":"s3"})");
    QTest::newRow("unknown operation 0") << Operation([](IHandsUpCtrl *c) { return c->operateHandsUp("s3", 8, 0); })
                                         << QByteArray(R"({"groupId":8,"type":"","uid":"s3"})");
}

void TestHandsUpPlugin::messageTable()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, message);

    auto *ctrl = qobject_cast<IHandsUpCtrl *>(m_loader.instance());
    QVERIFY(ctrl);
    // isValid() confirms the signature named a signal that exists on the object.
    QSignalSpy messages(ctrl, SIGNAL(sigMsgContent(QJsonObject)));
    QVERIFY(messages.isValid());

    QCOMPARE(operation(ctrl), 0);
    QCOMPARE(messages.count(), 1);
    const QJsonObject content = messages.at(0).at(0).toJsonObject();
    // QJsonObject keeps its keys sorted, so the expected texts list groupId, type, uid in that
    // order.
    QCOMPARE(QJsonDocument(content).toJson(QJsonDocument::Compact), message);
    // groupId must be a JSON number, not a string.
    QVERIFY(content.value("groupId").isDouble());
}

void TestHandsUpPlugin::handsUpEventThroughTheInterface()
{
    auto *ctrl = qobject_cast<IHandsUpCtrl *>(m_loader.instance());
    QVERIFY(ctrl);
    QSignalSpy events(ctrl, SIGNAL(sigHandsUpEvent(QString, int)));
    QSignalSpy messages(ctrl, SIGNAL(sigMsgContent(QJsonObject)));
    QCOMPARE(ctrl->handsUpEvent("u9", 4), 0);
    QCOMPARE(events.count(), 1);
    // The event carries exactly the uid and the number passed in, and no message is sent.
    QCOMPARE(events.at(0), (QVariantList { QStringLiteral("u9"), 4 }));
    QCOMPARE(messages.count(), 0);
}

QTEST_GUILESS_MAIN(TestHandsUpPlugin)
#include "tst_handsupplugin.moc"
