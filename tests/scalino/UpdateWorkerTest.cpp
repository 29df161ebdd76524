#include "scalino/UpdateWorker.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include "scalino/LocalHttpServer.h"
#include "scalino/QtText.h"
#include "scalino/UpdateUrl.h"
#include "scalino/UpdateWorkerView.h"
#include "util/ProcessProperties.h"

namespace scalino {
namespace {

using test::LocalHttpServer;

class RecordingUpdateView : public UpdateWorkerView {
public:
    void setText(const QString& text) override { texts.append(text); }
    QStringList texts;
};

// The bundle's texts, looked up when a test runs (the bundles are not there before main).
QString checking() {
    return windowText("checking.for.update");
}
QString available() {
    return windowText("update.available");
}
QString failed() {
    return windowText("update.check.failed");
}
QString normal() {
    return windowText("VozevuZaDezFrame2.statusJLabel.text");
}

// Far above the 5 s time-outs; only a hung check reaches it.
constexpr int kGenerousLimitMs = 20000;

const QByteArray kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<versions>\r\n"
    "<version2>2017.1.1.0</version2>\r\n"
    "<version2_en>2017.1.2.0</version2_en>\r\n"
    "<version2_fr>2017.1.1.0</version2_fr>\r\n"
    "</versions>\r\n";

// A document of exactly the given size that says en 2017.1.2.0.
QByteArray paddedDocument(qsizetype size) {
    QByteArray document = kDocument + "<!--";
    document.append(QByteArray(size - document.size() - 3, 'x')).append("-->");
    return document;
}

QStringList runCheck(const QString& url, const QString& language = QStringLiteral("en"),
                     const QString& current = QStringLiteral("2017.1.1.0")) {
    RecordingUpdateView view;
    UpdateWorker worker(view, url, current, language);
    QSignalSpy finished(&worker, &UpdateWorker::finished);
    worker.start();
    worker.start();  // runs once
    EXPECT_TRUE(finished.wait(kGenerousLimitMs)) << url.toStdString();
    EXPECT_TRUE(worker.isFinished());
    // Time for anything that should not come: another text, a request sent twice.
    QTest::qWait(50);
    return view.texts;
}

TEST(UpdateUrlTest, PermitsHttpsAnywhereAndPlainHttpOnlyOnThisMachine) {
    struct Case {
        const char* url;
        bool permitted;
    };
    for (const Case& c : {
             Case{"https://scalino.example.org/version.xml", true},
             Case{"HTTPS://scalino.example.org:8443/version.xml", true},
             Case{"http://127.0.0.1:8080/version.xml", true},
             Case{"http://127.200.3.4/version.xml", true},
             Case{"http://localhost/version.xml", true},
             Case{"http://LocalHost:81/version.xml", true},
             Case{"http://[::1]:8080/version.xml", true},
             Case{"http://scalino.example.org/version.xml", false},
             Case{"http://192.168.1.10/version.xml", false},
             Case{"http://10.0.0.1/version.xml", false},
             Case{"http://0.0.0.0:8080/version.xml", false},
             Case{"http://128.0.0.1/version.xml", false},
             Case{"http://localhost.example.org/version.xml", false},
             Case{"http://127.0.0.1.example.org/version.xml", false},
             Case{"http://[::2]/version.xml", false},
             Case{"https://user:secret@scalino.example.org/version.xml", false},
             Case{"http://user@127.0.0.1/version.xml", false},
             Case{"ftp://127.0.0.1/version.xml", false},
             Case{"file:///etc/passwd", false},
             Case{"https:///version.xml", false},
             Case{"//scalino.example.org/version.xml", false},
             Case{"version.xml", false},
             Case{"", false},
         }) {
        EXPECT_EQ(isPermittedUpdateUrl(QUrl(QString::fromLatin1(c.url))), c.permitted) << c.url;
    }
}

TEST(UpdateUrlTest, TakesTheAddressFromUpdateUrlWhenSet) {
    unsetenv("UPDATE_URL");
    ProcessProperties::clear("UPDATE_URL");
    const QString builtIn = chosenUpdateUrl();
    EXPECT_TRUE(isPermittedUpdateUrl(QUrl(builtIn))) << builtIn.toStdString();
    EXPECT_TRUE(builtIn.startsWith(QLatin1String("https://"))) << builtIn.toStdString();

    setenv("UPDATE_URL", "http://127.0.0.1:1/from-environment.xml", 1);
    EXPECT_EQ(chosenUpdateUrl(), QStringLiteral("http://127.0.0.1:1/from-environment.xml"));
    ProcessProperties::set("UPDATE_URL", "http://127.0.0.1:2/from-property.xml");
    EXPECT_EQ(chosenUpdateUrl(), QStringLiteral("http://127.0.0.1:2/from-property.xml"));
    ProcessProperties::set("UPDATE_URL", "");
    unsetenv("UPDATE_URL");
    EXPECT_EQ(chosenUpdateUrl(), builtIn);
    ProcessProperties::clear("UPDATE_URL");
}

TEST(UpdateWorkerTest, ReportsWhatThePublishedDocumentSays) {
    struct Case {
        const char* name;
        QByteArray document;
        const char* language;
        const char* current;
        QString outcome;
    };
    const Case cases[] = {
        {"newer", kDocument, "en", "2017.1.1.0", available()},
        {"same version", kDocument, "fr", "2017.1.1.0", normal()},
        {"older published", kDocument, "en", "2017.2.0.0", normal()},
        {"no element for the language", kDocument, "de", "2017.1.1.0", normal()},
        {"no language", kDocument, "", "2017.1.0.0", available()},
        {"empty document", "", "en", "2017.1.1.0", normal()},
        {"document at the size limit", paddedDocument(UpdateWorker::kMaxDocumentBytes), "en",
         "2017.1.1.0", available()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server;
        server.setResponder(LocalHttpServer::document(c.document));
        const QStringList texts =
            runCheck(server.url(), QString::fromLatin1(c.language), QString::fromLatin1(c.current));
        EXPECT_EQ(texts, QStringList({checking(), c.outcome}));
        EXPECT_EQ(server.requests().size(), 1);
    }
}

TEST(UpdateWorkerTest, ReportsAFailureForErrorsAndOversizedDocuments) {
    struct Case {
        const char* name;
        LocalHttpServer::Responder responder;
    };
    const QByteArray over = paddedDocument(UpdateWorker::kMaxDocumentBytes + 1);
    const Case cases[] = {
        {"not found", LocalHttpServer::document(kDocument, 404)},
        {"server error", LocalHttpServer::document(kDocument, 500)},
        {"one byte over the limit", LocalHttpServer::document(over)},
        {"over the limit without a length", LocalHttpServer::streamed(over)},
        {"a length far over the limit",
         [](QTcpSocket& socket, const QByteArray&) {
             socket.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n<versions>");
         }},
        {"not HTTP", [](QTcpSocket& socket,
                        const QByteArray&) { socket.write("SSH-2.0-OpenSSH_9.2\r\n\r\n"); }},
        {"closed before the answer", [](QTcpSocket& socket, const QByteArray&) { socket.abort(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server;
        server.setResponder(c.responder);
        EXPECT_EQ(runCheck(server.url()), QStringList({checking(), failed()}));
    }
}

TEST(UpdateWorkerTest, ReportsAFailureWhenNothingListens) {
    quint16 port;
    {
        LocalHttpServer closed;
        port = closed.port();
    }
    EXPECT_EQ(runCheck(QStringLiteral("http://127.0.0.1:%1/version.xml").arg(port)),
              QStringList({checking(), failed()}));
}

TEST(UpdateWorkerTest, RefusesAnAddressOffThisMachineWithoutConnecting) {
    LocalHttpServer server;
    server.setResponder(LocalHttpServer::document(kDocument));
    // 0.0.0.0 as a destination reaches this machine on Linux: a check that connected would show
    // up at the server.
    for (const QString& url :
         {QStringLiteral("http://0.0.0.0:%1/version.xml").arg(server.port()),
          QStringLiteral("ftp://127.0.0.1:%1/version.xml").arg(server.port()),
          QStringLiteral("http://user:secret@127.0.0.1:%1/version.xml").arg(server.port()),
          QStringLiteral("http://scalino.example.org/version.xml"), QStringLiteral("")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(runCheck(url), QStringList({checking(), failed()}));
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST(UpdateWorkerTest, FollowsOnlyRedirectsItWouldBeAllowedToRequest) {
    struct Case {
        const char* name;
        const char* location;  // {port}: the server's port
        QString outcome;
        int requests;
    };
    const Case cases[] = {
        {"same server", "/moved.xml", available(), 2},
        {"absolute", "http://127.0.0.1:{port}/moved.xml", available(), 2},
        {"off this machine", "http://0.0.0.0:{port}/moved.xml", failed(), 1},
        {"another scheme", "ftp://127.0.0.1:{port}/moved.xml", failed(), 1},
        {"with a password", "http://user:pw@127.0.0.1:{port}/moved.xml", failed(), 1},
        {"in a loop", "/version.xml", failed(), UpdateWorker::kMaxRedirects + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server;
        const QByteArray location =
            QByteArray(c.location).replace("{port}", QByteArray::number(server.port()));
        server.setResponder([&](QTcpSocket& socket, const QByteArray& head) {
            if (head.startsWith("GET /moved.xml "))
                LocalHttpServer::document(kDocument)(socket, head);
            else
                LocalHttpServer::redirect(location)(socket, head);
        });
        EXPECT_EQ(runCheck(server.url()), QStringList({checking(), c.outcome}));
        EXPECT_EQ(server.requests().size(), c.requests);
    }
}

TEST(UpdateWorkerTest, SendsNothingThatIdentifiesTheUser) {
    LocalHttpServer server;
    server.setResponder([](QTcpSocket& socket, const QByteArray& head) {
        if (head.startsWith("GET /moved.xml "))
            LocalHttpServer::document(kDocument, 200, "Set-Cookie: again=2\r\n")(socket, head);
        else
            LocalHttpServer::redirect("/moved.xml", "Set-Cookie: visitor=4711; Path=/\r\n")(socket,
                                                                                            head);
    });
    EXPECT_EQ(runCheck(server.url()), QStringList({checking(), available()}));
    EXPECT_EQ(runCheck(server.url()), QStringList({checking(), available()}));
    ASSERT_EQ(server.requests().size(), 4);
    const QList<QByteArray> allowed = {"host", "connection", "accept-encoding", "accept-language",
                                       "user-agent"};
    for (const QByteArray& head : server.requests()) {
        SCOPED_TRACE(head.toStdString());
        const QList<QByteArray> lines = head.trimmed().split('\n');
        EXPECT_TRUE(lines[0].startsWith("GET /version.xml HTTP/1.1") ||
                    lines[0].startsWith("GET /moved.xml HTTP/1.1"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            EXPECT_TRUE(allowed.contains(name)) << name.toStdString();
            const QMap<QByteArray, QByteArray> pinned = {{"accept-language", "*"},
                                                         {"accept-encoding", "identity"},
                                                         {"user-agent", "Mozilla/5.0"}};
            if (pinned.contains(name)) {
                EXPECT_EQ(value, pinned[name]) << name.toStdString();
            }
        }
    }
}

TEST(UpdateWorkerTest, GivesUpOnASilentServerWhileTheWindowKeepsRunning) {
    LocalHttpServer server;
    server.setResponder(LocalHttpServer::silent());
    RecordingUpdateView view;
    UpdateWorker worker(view, server.url(), QStringLiteral("2017.1.1.0"), QStringLiteral("en"));
    QSignalSpy finished(&worker, &UpdateWorker::finished);
    int ticksWhileWaiting = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!server.requests().isEmpty() && !worker.isFinished()) ++ticksWhileWaiting;
    });
    ticker.start(100);
    QElapsedTimer elapsed;
    elapsed.start();
    worker.start();
    ASSERT_TRUE(finished.wait(kGenerousLimitMs));
    EXPECT_LT(elapsed.elapsed(), kGenerousLimitMs);
    EXPECT_EQ(view.texts, QStringList({checking(), failed()}));
    EXPECT_EQ(server.requests().size(), 1);
    // The request stayed unanswered for seconds; the event loop went on with other work.
    EXPECT_GE(ticksWhileWaiting, 3);
}

TEST(UpdateWorkerTest, GivesUpOnAConnectionThatIsNeverAccepted) {
    test::UnansweredPort port;
    EXPECT_EQ(runCheck(QStringLiteral("http://127.0.0.1:%1/version.xml").arg(port.port())),
              QStringList({checking(), failed()}));
}

TEST(UpdateWorkerTest, SaysNothingMoreOnceDestroyed) {
    LocalHttpServer server;
    server.setResponder(LocalHttpServer::silent());
    RecordingUpdateView view;
    auto worker = std::make_unique<UpdateWorker>(view, server.url(), QStringLiteral("2017.1.1.0"),
                                                 QStringLiteral("en"));
    worker->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, kGenerousLimitMs));
    worker.reset();
    QTest::qWait(200);
    EXPECT_EQ(view.texts, QStringList({checking()}));
}

}  // namespace
}  // namespace scalino
