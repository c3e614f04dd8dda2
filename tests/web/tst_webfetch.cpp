/*
 * Runs Webfetch against a scripted HTTP server on this machine and checks both ends of the
 * exchange. A test installs canned responses by path, builds a Webfetch on a URL of that server
 * and a WebfetchResult, sets limits or form data, and calls fetch(), which returns only when the
 * exchange is over. It then compares the requests the server recorded with the fields the client
 * filled in. A status of 0 marks a fetch that got no usable answer; a wait that runs out after the
 * headers keeps the status but drops the body. The result also carries browsing state from one
 * fetch to the next, so the order of calls on one Webfetch matters.
 */
#include "support/httptestserver.h"
#include "support/sandbox.h"
#include "web/webfetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using Response = HttpTestServer::Response;
using Delivery = HttpTestServer::Response::Delivery;

namespace {
// Compared whole with the header the client sends, so a changed order, blank or q-value in the
// client fails the test.
const QByteArray acceptValue =
    "text/html,application/xhtml+xml,application/xml,image/jpeg;q=0.9,*/*;q=0.8";

// Reduces each recorded request to its method and path, such as "GET /final", in list order. One
// comparison against a string list then checks the number, the order and the methods of the
// requests together.
QStringList requestLines(const QList<HttpTestServer::Request> &requests)
{
    QStringList result;
    for (const auto &request : requests)
        result.append(QString::fromLatin1(request.method + ' ' + request.path()));
    return result;
}
} // namespace

// Qt Test finds the private slots by name at run time: a slot ending in _data supplies the rows
// for the test of the same name, init() and cleanup() run around each row, and the remaining slots
// are the tests. A misspelt suffix would turn a data function into a test of its own.
class TestWebfetch : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headersOfFirstAndSecondFetch();
    void presetResultStartsTheBrowsingState();
    void entityDecoding_data();
    void entityDecoding();
    void relativeRedirectKeepsServer_data();
    void relativeRedirectKeepsServer();
    void absoluteRedirect();
    void thirdRedirectReturnedUnchanged_data();
    void thirdRedirectReturnedUnchanged();
    void redirectToOtherSchemeNotFollowed_data();
    void redirectToOtherSchemeNotFollowed();
    void postAnsweredByRedirectContinuesAsGet_data();
    void postAnsweredByRedirectContinuesAsGet();
    void unfinishedResponse_data();
    void unfinishedResponse();
    void exitRequestedDuringWaitEndsFetch();
    void slowBodyKeepsArriving();
    void environmentProxyNotUsed();
    void proxyRecordApplies();
    void multipartBody_data();
    void multipartBody();
    void pingDocument();
    void hostileServers_data();
    void hostileServers();
    void limits_data();
    void limits();
    void completeAnswerKeepsStatus_data();
    void completeAnswerKeepsStatus();
    void compressedBodyCutShort_data();
    void compressedBodyCutShort();
    void noWaitEndsEarly_data();
    void noWaitEndsEarly();

private:
    // Replaced for each row, so responses and recorded requests do not carry over. It is null
    // between cleanup() and the next init().
    std::unique_ptr<HttpTestServer> server;
};

void TestWebfetch::init()
{
    // The base class has its own per-test setup, which this slot hides, so it has to be called by
    // hand, and before anything of this class is built.
    SandboxTestCase::init();
    server = std::make_unique<HttpTestServer>();
    // A failure here makes Qt Test skip the test function for this row, so no test runs against a
    // server that is not listening.
    QVERIFY(server->listen());
}

void TestWebfetch::cleanup()
{
    // The reverse order of init(): the server goes before the base class takes down its own setup.
    server.reset();
    SandboxTestCase::cleanup();
}

void TestWebfetch::headersOfFirstAndSecondFetch()
{
    // Two separate Set-Cookie headers on one answer. The client has to make two cookies of them,
    // and the second carries an attribute that must not end up in the value sent back.
    server->setResponse(
        "/first",
        Response::ok("one").header("Set-Cookie", "a=1").header("Set-Cookie", "b=2; Path=/"));
    server->setResponse("/second", Response::ok("two", "text/html"));

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/first"), result);
    webfetch.fetch();

    QCOMPARE(server->requests().size(), 1);
    const HttpTestServer::Request first = server->requests().at(0);
    QCOMPARE(first.method, QByteArray("GET"));
    QCOMPARE(first.header("User-Agent"), QByteArray("Mozilla/5.0"));
    // The result was new and empty, so there is no earlier page to name as Referer and no cookie
    // to send.
    QVERIFY(!first.hasHeader("Referer"));
    QCOMPARE(first.header("Pragma"), QByteArray("no-cache"));
    QCOMPARE(first.header("Accept"), acceptValue);
    QVERIFY(!first.hasHeader("Cookie"));

    QCOMPARE(result->statusCode, 200);
    QCOMPARE(result->content, QByteArray("one"));
    QCOMPARE(result->contentType, QStringLiteral("text/plain"));
    QCOMPARE(result->contentLength, 3);
    QCOMPARE(result->url, server->url("/first"));
    QVERIFY(result->headers.contains("Content-Type"));
    QVERIFY(result->headers.contains("Set-Cookie"));
    QCOMPARE(result->cookies.size(), 2);
    QCOMPARE(result->cookies.at(0).name(), QByteArray("a"));
    QCOMPARE(result->cookies.at(1).name(), QByteArray("b"));
    QCOMPARE(webfetch.url(), server->url("/first"));

    // The same Webfetch and result go on: the URL in the result, /first, becomes the Referer of
    // this request and the two cookies received are sent back.
    webfetch.setUrl(server->url("/second"));
    webfetch.fetch();

    QCOMPARE(server->requests().size(), 2);
    const HttpTestServer::Request second = server->requests().at(1);
    QCOMPARE(second.header("User-Agent"), QByteArray("Mozilla/5.0"));
    QCOMPARE(second.header("Referer"), server->url("/first").toString().toLatin1());
    // A header of "a=1; b=2" splits into "a=1" and " b=2", which is why the second cookie is
    // accepted with or without the leading blank.
    const QList<QByteArray> cookies = second.header("Cookie").split(';');
    QCOMPARE(cookies.size(), 2);
    QVERIFY(cookies.contains("a=1"));
    QVERIFY(cookies.contains(" b=2") || cookies.contains("b=2"));
    QCOMPARE(result->content, QByteArray("two"));
    // The list holds the cookies of the latest answer only. /second sets none, so the two from
    // /first are gone from it.
    QVERIFY(result->cookies.isEmpty());

    // A referer given by the caller counts once; then the last URL again.
    webfetch.setUserAgent(QStringLiteral("Agent/2"));
    webfetch.setReferer(QStringLiteral("http://elsewhere.example/page"));
    webfetch.fetch();
    webfetch.fetch();
    QCOMPARE(server->requests().size(), 4);
    QCOMPARE(server->requests().at(2).header("User-Agent"), QByteArray("Agent/2"));
    QCOMPARE(server->requests().at(2).header("Referer"),
             QByteArray("http://elsewhere.example/page"));
    // The third fetch used up the referer given by the caller. This one names /second, the URL of
    // the fetch before it, although that is also the page being requested.
    QCOMPARE(server->requests().at(3).header("Referer"),
             server->url("/second").toString().toLatin1());
    // The agent set on the Webfetch is written through to the result as well.
    QCOMPARE(result->userAgent, QStringLiteral("Agent/2"));
}

void TestWebfetch::presetResultStartsTheBrowsingState()
{
    server->setResponse("/page", Response::ok("page"));
    auto *result = new WebfetchResult;
    // Filled in before the Webfetch is built, these three fields act as if a fetch had already
    // taken place: the agent, the page visited last and the cookies it left.
    result->userAgent = QStringLiteral("Preset/1");
    result->url = QUrl(QStringLiteral("http://previous.example/start"));
    result->cookies = {QNetworkCookie("session", "xyz")};

    // The URL is passed as text here and as a QUrl in the other tests, so both ways of
    // constructing a Webfetch are covered.
    Webfetch webfetch(server->url("/page").toString(), result);
    webfetch.fetch();

    QCOMPARE(server->requests().size(), 1);
    const HttpTestServer::Request request = server->requests().at(0);
    QCOMPARE(request.header("User-Agent"), QByteArray("Preset/1"));
    QCOMPARE(request.header("Referer"), QByteArray("http://previous.example/start"));
    // The cookie names no domain and the preset URL is on another host, yet it goes to the test
    // server: cookies in the result are sent without being matched to a host.
    QCOMPARE(request.header("Cookie"), QByteArray("session=xyz"));
}

// Together the rows fix how text is decoded: first decimal references of one to three digits, then
// the named ones, with &amp; not feeding a second round. Text, HTML, RSS and XML types are
// decoded; JSON and binary data are not.
void TestWebfetch::entityDecoding_data()
{
    // Two rows below turn on where the search resumes. In "&#3&#56;;#65;" the reference &#56;
    // becomes 8 and completes &#38; to its left, which is passed over. In "x&#1&#59;;y&#1;z" the
    // reference &#59; becomes a semicolon and completes a first &#1; behind the search; the second
    // &#1; is then found ahead, and replacing it replaces the first as well.
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("numeric") << QByteArray("text/plain") << QByteArray("x&#65;y&#65;")
                             << QByteArray("xAyA");
    // A reference of more than three digits is not recognised at all, rather than being cut to its
    // first three.
    QTest::newRow("four digits stay")
        << QByteArray("text/plain") << QByteArray("&#1234;") << QByteArray("&#1234;");
    // &#38; becomes an ampersand, which leaves "&#65;". The search resumes at that very position,
    // so the new reference is decoded too.
    QTest::newRow("decoded ampersand starts a reference")
        << QByteArray("text/plain") << QByteArray("&#38;#65;") << QByteArray("A");
    // Four replacements at the same position: each of the three &#38; gives an ampersand that
    // starts the next reference, until "&#65;" is left and becomes A.
    QTest::newRow("chain of decoded ampersands")
        << QByteArray("text/plain") << QByteArray("&#38;#38;#38;#65;") << QByteArray("A");
    // The search goes on from where the decoded reference began, so one
    // completed just before that stays...
    QTest::newRow("reference completed behind the search stays")
        << QByteArray("text/plain") << QByteArray("&#3&#56;;#65;") << QByteArray("&#38;#65;");
    // ...unless the same reference is met again further on: then every
    // occurrence in the text goes.
    QTest::newRow("reference behind the search replaced with its twin")
        << QByteArray("text/plain") << QByteArray("x&#1&#59;;y&#1;z") << QByteArray("x\x01;y\x01z");
    // The numeric pass leaves "&lt;", which the named pass after it still decodes.
    QTest::newRow("numeric before named")
        << QByteArray("text/plain") << QByteArray("&#38;lt;") << QByteArray("<");
    // &amp;lt; must stop at &lt;. Decoding &amp; before &lt; would turn it into "<" and lose text
    // that was escaped twice.
    QTest::newRow("named once each, in order")
        << QByteArray("text/plain") << QByteArray("&amp;lt;") << QByteArray("&lt;");
    // Three digits reach 999, but a reference yields one byte: 300 - 256 = 44, the comma.
    QTest::newRow("low eight bits")
        << QByteArray("text/plain") << QByteArray("&#300;") << QByteArray(",");
    // 233 is 0xe9, kept as that single byte and not as a two-byte UTF-8 sequence.
    QTest::newRow("latin-1 character")
        << QByteArray("text/plain") << QByteArray("caf&#233;") << QByteArray("caf\xe9");
    // &apos; is not among the names decoded and stays as it came.
    QTest::newRow("named") << QByteArray("text/plain")
                           << QByteArray("&lt;a href=&quot;x&quot;&gt; &amp; &apos;")
                           << QByteArray("<a href=\"x\"> & &apos;");
    // Near misses, which have to pass through unchanged: hexadecimal, no digits, no semicolon, a
    // name in capitals, and a blank after the ampersand.
    QTest::newRow("not references")
        << QByteArray("text/plain") << QByteArray("&#x41; &#; &#65 &LT; & #65;")
        << QByteArray("&#x41; &#; &#65 &LT; & #65;");
    // The type is matched without regard to case and with its parameters still attached.
    QTest::newRow("html, type in capitals")
        << QByteArray("TEXT/HTML; charset=ISO-8859-1") << QByteArray("&#65;") << QByteArray("A");
    QTest::newRow("rss") << QByteArray("application/rss+xml") << QByteArray("&#65;")
                         << QByteArray("A");
    QTest::newRow("xml") << QByteArray("application/xml") << QByteArray("&#65;") << QByteArray("A");
    QTest::newRow("json is left alone")
        << QByteArray("application/json") << QByteArray("&#65;&amp;") << QByteArray("&#65;&amp;");
    // The length is given because a QByteArray built from a plain literal would end at the zero
    // byte, and the row would then test nothing.
    QTest::newRow("zero byte cuts text")
        << QByteArray("text/html") << QByteArray("ab\0&#65;cd", 9) << QByteArray("ab");
    // For a binary type the content is neither cut at the zero byte nor decoded, so it must equal
    // the body sent.
    QTest::newRow("zero byte kept in binary")
        << QByteArray("application/octet-stream") << QByteArray("ab\0&#65;cd", 9)
        << QByteArray("ab\0&#65;cd", 9);
}

void TestWebfetch::entityDecoding()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    server->setResponse("/e", Response::ok(body, contentType));

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/e"), result);
    webfetch.fetch();

    QCOMPARE(result->statusCode, 200);
    QCOMPARE(result->content, expected);
}

void TestWebfetch::relativeRedirectKeepsServer_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("target");

    // The target is resolved against the URL that sent the redirect: "final" seen from /dir/start
    // is /dir/final, and "../final" seen from /dir/sub/start is /dir/final as well.
    QTest::newRow("absolute path") << "/dir/start" << QByteArray("/final") << "/final";
    QTest::newRow("relative path") << "/dir/start" << QByteArray("final") << "/dir/final";
    QTest::newRow("parent path") << "/dir/sub/start" << QByteArray("../final") << "/dir/final";
    // Lenient browsers read a scheme without a host as a relative target.
    QTest::newRow("scheme, no host") << "/dir/start" << QByteArray("http:/final") << "/final";
    // Read as plain "final", so it resolves within /dir, unlike the row above, where the slash
    // leads to the root.
    QTest::newRow("scheme, no host, relative path")
        << "/dir/start" << QByteArray("http:final") << "/dir/final";
}

void TestWebfetch::relativeRedirectKeepsServer()
{
    QFETCH(QString, start);
    QFETCH(QByteArray, location);
    QFETCH(QString, target);
    server->setResponse(start, Response::redirect(location));
    server->setResponse(target, Response::ok("done"));

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url(start), result);
    webfetch.fetch();

    QCOMPARE(requestLines(server->requests()), (QStringList{"GET " + start, "GET " + target}));
    // A followed redirect counts as a visited page: the second request names the first URL as its
    // Referer.
    QCOMPARE(server->requests().at(1).header("Referer"), server->url(start).toString().toLatin1());
    QCOMPARE(result->statusCode, 200);
    QCOMPARE(result->content, QByteArray("done"));
    // Both the result and the Webfetch report the page that was reached, not the one first asked
    // for.
    QCOMPARE(result->url, server->url(target));
    QCOMPARE(webfetch.url(), server->url(target));
}

void TestWebfetch::absoluteRedirect()
{
    // A second server on its own port, so that following the redirect means leaving the first one.
    HttpTestServer other;
    QVERIFY(other.listen());
    other.setResponse("/there", Response::ok("there"));
    // The full encoded URL, with host and port, goes into the Location header, with 301 in place
    // of the usual 302.
    server->setResponse("/here", Response::redirect(other.url("/there").toEncoded(), 301));

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/here"), result);
    webfetch.fetch();

    QCOMPARE(result->statusCode, 200);
    QCOMPARE(result->content, QByteArray("there"));
    QCOMPARE(result->url, other.url("/there"));
    QCOMPARE(other.requests().size(), 1);
    QCOMPARE(other.requests().at(0).header("Referer"), server->url("/here").toString().toLatin1());
}

void TestWebfetch::thirdRedirectReturnedUnchanged_data()
{
    QTest::addColumn<QStringList>("chain");

    // Four addresses make three redirects. The client follows two of them, so it asks for the
    // first three addresses and hands back the third redirect as its answer.
    QTest::newRow("chain") << QStringList{"/r1", "/r2", "/r3", "/r4"};
    QTest::newRow("loop") << QStringList{"/loop", "/loop", "/loop", "/loop"};
}

void TestWebfetch::thirdRedirectReturnedUnchanged()
{
    QFETCH(QStringList, chain);
    // Each address redirects to the next with a numbered body: /r1 says "hop 1", /r2 "hop 2" and
    // /r3 "hop 3". In the loop row the same path is registered three times.
    for (int i = 0; i + 1 < chain.size(); ++i) {
        Response redirect = Response::redirect(chain.at(i + 1).toLatin1(), 302);
        redirect.body = "hop " + QByteArray::number(i + 1);
        redirect.header("Content-Type", "text/plain");
        server->setResponse(chain.at(i), redirect);
    }
    // In the loop row the last address is also the first, and a plain answer registered there
    // would end the loop.
    if (chain.last() != chain.first())
        server->setResponse(chain.last(), Response::ok("end"));

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url(chain.first()), result);
    webfetch.fetch();

    const QStringList expectedPaths = {"GET " + chain.at(0), "GET " + chain.at(1),
                                       "GET " + chain.at(2)};
    QCOMPARE(requestLines(server->requests()), expectedPaths);
    QCOMPARE(result->statusCode, 302);
    // The result stands at the address that sent the third redirect, not at the one it points to.
    QCOMPARE(result->url, server->url(chain.at(2)));
    // Only the chain row has a distinct body for each address, so only there does the text tell
    // which answer was returned.
    if (chain.last() != chain.first())
        QCOMPARE(result->content, QByteArray("hop 3"));

    // The count starts afresh with the next fetch.
    server->clearRequests();
    // The fetch moved the Webfetch's own URL on to the third address, so it has to be set back for
    // the same three requests to be seen again.
    webfetch.setUrl(server->url(chain.first()));
    webfetch.fetch();
    QCOMPARE(requestLines(server->requests()), expectedPaths);
}

// Following these would take the content from a local file or from the header itself instead of
// from a web server.
void TestWebfetch::redirectToOtherSchemeNotFollowed_data()
{
    QTest::addColumn<QByteArray>("location");

    QTest::newRow("local file") << QByteArray("file:///etc/hostname");
    QTest::newRow("data") << QByteArray("data:text/plain,hello");
}

void TestWebfetch::redirectToOtherSchemeNotFollowed()
{
    QFETCH(QByteArray, location);
    Response redirect = Response::redirect(location);
    redirect.body = "moved";
    server->setResponse("/away", redirect);

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/away"), result);
    webfetch.fetch();

    // The redirect is treated as the final answer: one request, with the status, body and URL of
    // the page that sent it.
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(result->statusCode, 302);
    QCOMPARE(result->content, QByteArray("moved"));
    QCOMPARE(result->url, server->url("/away"));
}

void TestWebfetch::postAnsweredByRedirectContinuesAsGet_data()
{
    QTest::addColumn<int>("status");

    // HTTP has a 307 repeat the POST at the new address. This client goes on with GET for it as
    // for the other two, and the rows hold it to that.
    QTest::newRow("302") << 302;
    QTest::newRow("303") << 303;
    QTest::newRow("307") << 307;
}

void TestWebfetch::postAnsweredByRedirectContinuesAsGet()
{
    QFETCH(int, status);
    server->setResponse("/post", Response::redirect("/after", status));
    server->setResponse("/after", Response::ok("after"));

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/post"), result);
    // Any form data turns the fetch into a POST; no method is set anywhere.
    webfetch.postData.addField(QStringLiteral("a"), QStringLiteral("1"));
    webfetch.fetch();

    QCOMPARE(requestLines(server->requests()), (QStringList{"POST /post", "GET /after"}));
    QVERIFY(!server->requests().at(0).body.isEmpty());
    const HttpTestServer::Request after = server->requests().at(1);
    // Neither the form nor the header describing it may follow to the new address.
    QVERIFY(after.body.isEmpty());
    QVERIFY(!after.hasHeader("Content-Type"));
    QCOMPARE(after.header("Referer"), server->url("/post").toString().toLatin1());
    QCOMPARE(result->content, QByteArray("after"));
    // Sending uses the form up, so another fetch() on this object would not post it again.
    QVERIFY(webfetch.postData.isEmpty());
}

void TestWebfetch::unfinishedResponse_data()
{
    // The time-out bounds the wait for the first body data, the stall interval each silence after
    // that. Every row makes one of them short and the other long, so it is clear which one ended
    // the fetch.
    QTest::addColumn<Response>("response");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("stallInterval");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<int>("expectedLength");
    QTest::addColumn<bool>("dataArrived");

    Response silent;
    silent.delivery = Delivery::Silent;
    // The text is ten characters long. It never arrives, but its length is announced, which is
    // where the expected length of 10 comes from.
    Response headersOnly = Response::ok("never sent");
    headersOnly.status = 404;
    headersOnly.delivery = Delivery::Stall;
    Response partOfBody = Response::ok("0123456789");
    partOfBody.delivery = Delivery::Stall;
    // Four of the ten bytes are sent before the silence. The expected length is still 10, as it
    // comes from the header and not from what arrived.
    partOfBody.cutAt = 4;

    QTest::newRow("time-out before the headers") << silent << 300 << 10000 << 0 << 0 << false;
    // The time-out is long enough for the headers to arrive on a busy machine.
    QTest::newRow("time-out after the headers")
        << headersOnly << 1500 << 10000 << 404 << 10 << false;
    // The four bytes satisfy the wait for first data, so the 300 ms stall interval ends this one
    // long before the 30 s time-out.
    QTest::newRow("stall in the body") << partOfBody << 30000 << 300 << 200 << 10 << true;
}

void TestWebfetch::unfinishedResponse()
{
    QFETCH(Response, response);
    QFETCH(int, timeout);
    QFETCH(int, stallInterval);
    QFETCH(int, expectedStatus);
    QFETCH(int, expectedLength);
    QFETCH(bool, dataArrived);
    server->setResponse("/wait", response);

    auto *result = new WebfetchResult;
    // A value no measurement can give, so the check below can tell whether the fetch wrote a time
    // at all. It does so only once body data has arrived.
    result->responseTime = -1;
    Webfetch webfetch(server->url("/wait"), result);
    webfetch.setTimeout(timeout);
    webfetch.setStallInterval(stallInterval);
    webfetch.fetch();

    QCOMPARE(result->statusCode, expectedStatus);
    QCOMPARE(result->contentLength, expectedLength);
    // The type is known exactly when the headers came, that is in the rows with a status.
    QCOMPARE(result->contentType.isEmpty(), expectedStatus == 0);
    // Whatever part of the body came is not kept.
    QVERIFY(result->content.isEmpty());
    QCOMPARE(result->responseTime >= 0, dataArrived);
    // The reply was closed rather than left downloading.
    QTRY_COMPARE(server->openConnections(), 0);
}

void TestWebfetch::exitRequestedDuringWaitEndsFetch()
{
    // Headers, then silence: the fetch waits out the stall interval.
    Response headersOnly = Response::ok("never sent");
    headersOnly.delivery = Response::Delivery::Stall;
    server->setResponse("/wait", headersOnly);

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/wait"), result);
    // Both waits are twice the 30 s checked below, so only the exit can end the fetch in time.
    webfetch.setTimeout(60000);
    webfetch.setStallInterval(60000);

    // The program is closed while the fetch waits; the fetch must return
    // promptly instead of spinning with event loops that no longer run.
    QElapsedTimer clock;
    // The fetch has to run inside the application's event loop: exit() acts on loops that are
    // running, so the outer one must be up before the fetch starts its own wait.
    QTimer::singleShot(0, this, [&] {
        QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
        clock.start();
        webfetch.fetch();
        // Lets the exec() below return whichever way the fetch ended.
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();

    // A fetch that missed the exit would take the full 60 s, so 30 s leaves ample room for a slow
    // machine.
    QVERIFY2(clock.elapsed() < 30000, "the fetch did not notice the exit");
    QVERIFY(result->content.isEmpty());
    QTRY_COMPARE(server->openConnections(), 0);
}

void TestWebfetch::slowBodyKeepsArriving()
{
    // Eight pieces 150 ms apart: longer in all than the stall interval, but
    // never silent for that long.
    Response slow = Response::ok("0123456789abcdef");
    // Sixteen bytes in pieces of two make eight pieces. The seven pauses between them add up to
    // 1050 ms, more than the 800 ms allowed, so a stall wait not restarted by each piece would cut
    // the body short.
    slow.partSize = 2;
    slow.intervalMs = 150;
    server->setResponse("/slow", slow);

    auto *result = new WebfetchResult;
    result->responseTime = -1;
    Webfetch webfetch(server->url("/slow"), result);
    webfetch.setStallInterval(800);
    QElapsedTimer clock;
    clock.start();
    webfetch.fetch();

    QCOMPARE(result->statusCode, 200);
    QCOMPARE(result->content, QByteArray("0123456789abcdef"));
    QVERIFY(result->responseTime >= 0);
    // The clock started before the fetch, so a response time above it would have been measured
    // from the wrong moment.
    QVERIFY(result->responseTime <= clock.elapsed());
}

void TestWebfetch::environmentProxyNotUsed()
{
    // Plays the proxy. It answers the same path with different text, so the content alone shows
    // which way a request went.
    HttpTestServer decoy;
    QVERIFY(decoy.listen());
    decoy.setResponse("/direct", Response::ok("through the proxy"));
    server->setResponse("/direct", Response::ok("direct"));
    // Qt never proxies a loopback address or "localhost", but 0.0.0.0 is
    // neither to it, while Linux takes a connection to 0.0.0.0 for one to
    // this machine over loopback: the test server is reached either way,
    // and nothing leaves the machine.
    QUrl url = server->url("/direct");
    url.setHost(QStringLiteral("0.0.0.0"));

    const ScopedEnvironmentVariable httpProxy("http_proxy", decoy.url().toEncoded());
    // A no_proxy value inherited from the machine could exempt the host and spoil the first half
    // of the test.
    const ScopedEnvironmentVariable noProxy("no_proxy", std::nullopt);

    // Qt on its own goes through the proxy named in the environment...
    QNetworkAccessManager plain;
    // Declared after the manager, so the reply is destroyed before it.
    std::unique_ptr<QNetworkReply> reply(plain.get(QNetworkRequest(url)));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->readAll(), QByteArray("through the proxy"));
    QCOMPARE(decoy.requests().size(), 1);
    // A request sent to a proxy names the whole URL in its request line, not just the path.
    QCOMPARE(decoy.requests().at(0).target, url.toEncoded());
    QVERIFY(server->requests().isEmpty());

    // ...a fresh client does not: it connects to the server itself.
    auto *result = new WebfetchResult;
    Webfetch webfetch(url, result);
    webfetch.fetch();
    QCOMPARE(result->statusCode, 200);
    QCOMPARE(result->content, QByteArray("direct"));
    QCOMPARE(server->requests().size(), 1);
    // Still the one request made by plain Qt above; the Webfetch added none.
    QCOMPARE(decoy.requests().size(), 1);
}

void TestWebfetch::proxyRecordApplies()
{
    HttpTestServer proxyServer;
    QVERIFY(proxyServer.listen());
    // Only the proxy knows this path. The server the URL points to is given no answer for it and
    // must not be asked.
    proxyServer.setResponse("/via", Response::ok("through the proxy"));

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/via"), result);
    ProxyRecord proxy;
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = proxyServer.port();
    // A proxy set explicitly is used even for a loopback address, which Qt's automatic choice
    // would exempt.
    webfetch.setProxy(proxy);
    webfetch.fetch();

    QCOMPARE(result->content, QByteArray("through the proxy"));
    QVERIFY(server->requests().isEmpty());
    QCOMPARE(proxyServer.requests().size(), 1);
    QCOMPARE(proxyServer.requests().at(0).target, server->url("/via").toEncoded());
    QCOMPARE(result->proxy, proxy);
}

void TestWebfetch::multipartBody_data()
{
    QTest::addColumn<QStringList>("fields");  // name=value
    QTest::addColumn<QStringList>("files");   // field|file name|type|data
    // Every capital B in the expected text is replaced by the real boundary, so a new row must not
    // use that letter for anything else.
    QTest::addColumn<QByteArray>("expected"); // B stands for the boundary

    QTest::newRow("one field") << QStringList{"a=1"} << QStringList{}
                               << QByteArray("--B\r\n"
                                             "Content-Disposition: form-data; name=\"a\"\r\n"
                                             "\r\n"
                                             "1\r\n"
                                             "--B--\r\n");
    // File parts differ from field parts by the file name and a Content-Type line of their own.
    // The body closes with the boundary followed by two more hyphens.
    QTest::newRow("two files, no fields")
        << QStringList{}
        << QStringList{"f|one.txt|text/plain|first", "g|two.bin|application/octet-stream|second"}
        << QByteArray("--B\r\n"
                      "Content-Disposition: form-data; name=\"f\"; filename=\"one.txt\"\r\n"
                      "Content-Type: text/plain\r\n"
                      "\r\n"
                      "first\r\n"
                      "--B\r\n"
                      "Content-Disposition: form-data; name=\"g\"; filename=\"two.bin\"\r\n"
                      "Content-Type: application/octet-stream\r\n"
                      "\r\n"
                      "second\r\n"
                      "--B--\r\n");
    // The accented letter goes out as the single byte 0xe9. An empty field and an empty file still
    // get a complete part, with nothing between the blank line and the next boundary.
    QTest::newRow("fields before files, latin-1")
        << QStringList{"n=caf\u00e9", "empty="} << QStringList{"up|x|text/plain|"}
        << QByteArray("--B\r\n"
                      "Content-Disposition: form-data; name=\"n\"\r\n"
                      "\r\n"
                      "caf\xe9\r\n"
                      "--B\r\n"
                      "Content-Disposition: form-data; name=\"empty\"\r\n"
                      "\r\n"
                      "\r\n"
                      "--B\r\n"
                      "Content-Disposition: form-data; name=\"up\"; filename=\"x\"\r\n"
                      "Content-Type: text/plain\r\n"
                      "\r\n"
                      "\r\n"
                      "--B--\r\n");
}

void TestWebfetch::multipartBody()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, expected);
    server->setResponse("/form", Response::ok("thanks"));

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/form"), result);
    for (const QString &field : fields) {
        // "empty=" splits into a name and an empty string, so the second part exists for it too.
        const QStringList parts = field.split(QLatin1Char('='));
        webfetch.postData.addField(parts.at(0), parts.at(1));
    }
    for (const QString &file : files) {
        const QStringList parts = file.split(QLatin1Char('|'));
        // addFile() takes the data second, while the row has it last, hence the order of the
        // indexes.
        webfetch.postData.addFile(parts.at(0), parts.at(3).toLatin1(), parts.at(1), parts.at(2));
    }
    webfetch.fetch();

    QCOMPARE(server->requests().size(), 1);
    const HttpTestServer::Request request = server->requests().at(0);
    QCOMPARE(request.method, QByteArray("POST"));
    const QByteArray contentType = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    QVERIFY(contentType.startsWith(prefix));
    const QByteArray boundary = contentType.mid(prefix.size());
    // The boundary changes between runs, so only its form is checked: six hyphens and then digits.
    // In the body two more hyphens come before it.
    QVERIFY2(QRegularExpression(QStringLiteral("^------[0-9]+$"))
                 .match(QString::fromLatin1(boundary))
                 .hasMatch(),
             boundary.constData());
    QCOMPARE(request.body, QByteArray(expected).replace("B", boundary));
    // Comparing the list of values also makes sure that the header was sent exactly once.
    QCOMPARE(request.headerValues("Content-Length"),
             QList<QByteArray>{QByteArray::number(request.body.size())});
}

void TestWebfetch::pingDocument()
{
    server->setResponse("/rpc", Response::ok("<methodResponse/>", "text/xml"));
    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/rpc"), result);
    // Holds an accented letter, markup characters and quotes. The name must come back unchanged
    // from an XML parser, which fails if the client forgets to escape it or mislabels the
    // encoding.
    const QString name = QStringLiteral("Caf\u00e9 <&> \"Site\"");
    webfetch.setPing(name, QStringLiteral("http://site.example/?a=1&b=2"));
    webfetch.fetch();
    webfetch.fetch();

    // The ping is used up by the first fetch; the second is an ordinary GET of the same address.
    QCOMPARE(requestLines(server->requests()), (QStringList{"POST /rpc", "GET /rpc"}));
    const HttpTestServer::Request request = server->requests().at(0);
    QCOMPARE(request.header("Content-Type"), QByteArray("text/xml"));

    // The body is parsed rather than compared as text, so the client may lay out and escape the
    // document in any valid way.
    QXmlStreamReader xml(request.body);
    QStringList elements;
    QStringList values;
    QString methodName;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartDocument) {
            QCOMPARE(xml.documentVersion(), QStringLiteral("1.0"));
            QCOMPARE(xml.documentEncoding(), QStringLiteral("UTF-8"));
        } else if (token == QXmlStreamReader::StartElement) {
            // Noted before readElementText() below moves the reader on to the end tag.
            elements.append(xml.name().toString());
            if (xml.name() == QLatin1String("methodName"))
                methodName = xml.readElementText();
            else if (xml.name() == QLatin1String("value"))
                values.append(xml.readElementText());
        }
    }
    // atEnd() is also true after a parse error, so leaving the loop does not yet mean that the
    // document was well formed.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Each value element holds its text directly; a type element inside it would show up in this
    // list.
    QCOMPARE(elements, (QStringList{"methodCall", "methodName", "params", "param", "value", "param",
                                    "value"}));
    QCOMPARE(methodName, QStringLiteral("weblogUpdates.ping"));
    QCOMPARE(values, (QStringList{name, "http://site.example/?a=1&b=2"}));
}

void TestWebfetch::hostileServers_data()
{
    // With Raw delivery the body column is everything the server writes, status line and headers
    // included. With CloseMidBody it is an ordinary body that breaks off.
    QTest::addColumn<int>("delivery");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QByteArray>("expectedContent");

    QTest::newRow("garbage instead of a status line")
        << int(Delivery::Raw) << QByteArray("garbage\r\n\r\n") << 0 << QByteArray();
    QTest::newRow("status code not a number")
        << int(Delivery::Raw) << QByteArray("HTTP/1.1 abc OK\r\nContent-Length: 2\r\n\r\nhi") << 0
        << QByteArray();
    QTest::newRow("closed mid-body")
        << int(Delivery::CloseMidBody) << QByteArray("0123456789") << 0 << QByteArray();
    // The connection is closed with no byte sent.
    QTest::newRow("closed without answer")
        << int(Delivery::Raw) << QByteArray() << 0 << QByteArray();
    // An error status is still an answer if the body is whole: the announced 5 bytes are the 5 of
    // "sorry".
    QTest::newRow("error status keeps its body")
        << int(Delivery::Raw)
        << QByteArray(
               "HTTP/1.1 500 Oops\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nsorry")
        << 500 << QByteArray("sorry");
    // Chunks decide the length, whatever else the server announces.
    QTest::newRow("chunked body beside a length")
        << int(Delivery::Raw)
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 150\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
        << 200 << QByteArray("hello");
    // A 304 has no body, and its length describes the page it refers to. The client must not take
    // the missing 150 bytes for a broken transfer.
    QTest::newRow("no body, length of what it stands for")
        << int(Delivery::Raw)
        << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 150\r\n\r\n") << 304
        << QByteArray();
}

void TestWebfetch::hostileServers()
{
    QFETCH(int, delivery);
    QFETCH(QByteArray, body);
    QFETCH(int, expectedStatus);
    QFETCH(QByteArray, expectedContent);
    Response response = Response::ok(body);
    response.delivery = Delivery(delivery);
    // Matters to the row that closes in mid-body: four of its ten bytes are sent.
    response.cutAt = 4;
    server->setResponse("/bad", response);

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/bad"), result);
    webfetch.fetch();

    QCOMPARE(result->statusCode, expectedStatus);
    QCOMPARE(result->content, expectedContent);
}

void TestWebfetch::limits_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<qint64>("maxBodySize");
    QTest::addColumn<int>("deadline");
    QTest::addColumn<int>("expectedStatus");

    Response endless = Response::ok(QByteArray(4096, 'x'));
    endless.delivery = Delivery::Endless;
    Response trickle = Response::ok("APP-");
    // A piece every 50 ms keeps the stall wait from running out, so only the limit on the whole
    // fetch can end this one.
    trickle.delivery = Delivery::Endless;
    trickle.intervalMs = 50;
    Response silent;
    silent.delivery = Delivery::Silent;

    // The limit of 65536 bytes is sixteen times the 4096-byte body given to the endless response.
    QTest::newRow("endless body over the size") << endless << qint64(64 * 1024) << 0 << 0;
    QTest::newRow("whole body over the size")
        << Response::ok(QByteArray(101, 'x')) << qint64(100) << 0 << 0;
    // The limit is inclusive: 100 bytes pass with a limit of 100, and the 101 of the row before do
    // not.
    QTest::newRow("whole body at the size")
        << Response::ok(QByteArray(100, 'x')) << qint64(100) << 0 << 200;
    QTest::newRow("trickle past the deadline") << trickle << qint64(0) << 500 << 0;
    QTest::newRow("silence past the deadline") << silent << qint64(0) << 500 << 0;
}

void TestWebfetch::limits()
{
    QFETCH(Response, response);
    QFETCH(qint64, maxBodySize);
    QFETCH(int, deadline);
    QFETCH(int, expectedStatus);
    server->setResponse("/list", response);

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/list"), result);
    webfetch.setMaxBodySize(maxBodySize);
    webfetch.setDeadline(deadline);
    webfetch.fetch();

    // Going over a limit gives status 0 even when the headers said 200, unlike a stall, which
    // keeps the status. A caller so sees no answer rather than an empty one.
    QCOMPARE(result->statusCode, expectedStatus);
    QCOMPARE(result->content.isEmpty(), expectedStatus == 0);
    // The server learns of the closed connection through the event loop, so the check is repeated
    // until it holds or its time is up.
    QTRY_COMPARE(server->openConnections(), 0);
}

void TestWebfetch::completeAnswerKeepsStatus_data()
{
    QTest::addColumn<int>("status");

    // Starts at 200 because the 1xx codes announce an answer still to come and are not answers
    // themselves.
    for (int status = 200; status <= 999; ++status)
        QTest::addRow("%d", status) << status;
}

void TestWebfetch::completeAnswerKeepsStatus()
{
    // Whatever Qt makes of the status (400 and 418 as protocol errors,
    // unknown ones as unknown errors), a whole answer is an answer.
    QFETCH(int, status);
    // These two never carry a body.
    const bool bodiless = status == 204 || status == 304;
    // The body names its status, so content left over from another row could not pass for the
    // right one.
    Response response =
        Response::ok(bodiless ? QByteArray() : "body of " + QByteArray::number(status));
    response.status = status;
    server->setResponse("/status", response);

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/status"), result);
    webfetch.fetch();

    QCOMPARE(result->statusCode, status);
    QCOMPARE(result->content, response.body);
    // One request for each status: a 3xx without a Location is not followed, and a 401 or 407 does
    // not lead to a second try.
    QCOMPARE(server->requests().size(), 1);
}

void TestWebfetch::compressedBodyCutShort_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("compressed");

    const QByteArray list = "APP-Other0 VER-0.0 LNK-o0>\nAPP-Other1 VER-7.11 LNK-o3>\n"
                            "APP-Other2 VER-1.5 LNK-o6>\nAPP-Other3 VER-8.16 LNK-o9>\n"
                            "APP-Other4 VER-2.10 LNK-o12>\nAPP-Other5 VER-9.4 LNK-o15>\n"
                            "APP-Other6 VER-3.15 LNK-o18>\nAPP-Other7 VER-10.9 LNK-o21>\n"
                            "APP-Other8 VER-4.3 LNK-o24>\nAPP-Other9 VER-11.14 LNK-o27>\n"
                            "APP-Other10 VER-5.8 LNK-o30>\nAPP-Other11 VER-12.2 LNK-o33>\n";
    // The list above, gzipped.
    const QByteArray gzipped = QByteArray::fromHex(
        "1f8b080000000000020355d0bd0a02410c04e0dea7b817b86127fb73bb8d708595a287856f20d809e2fb"
        "a3241162fd112633ebb6cd97f7e3fe4ad3ed709d13d2743a1fe767daefd61f516901699683891a518d5a"
        "a0acd4c16636821535013d8e12b02a0e14b71aaca965d003d9032ef64cc2301406ec8a05d9ad041b7648"
        "d0336589fd6d9b8aeefdffc6b1752810d7ef3c1f3b8dbc0156010000");
    // HTTP's deflate is the zlib format: qCompress() without its length.
    QTest::newRow("gzip") << QByteArray("gzip") << gzipped;
    // The four bytes removed are the uncompressed size, which qCompress() puts in front of the
    // zlib data.
    QTest::newRow("deflate") << QByteArray("deflate") << qCompress(list).mid(4);
}

void TestWebfetch::compressedBodyCutShort()
{
    // The server sends its compressed body whatever the client asks for,
    // announces its whole length and closes after half of it.
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, compressed);
    Response response;
    response.delivery = Delivery::Raw;
    // The head is written by hand because the announced length must be that of the whole body
    // while only the first half follows.
    response.body = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: " + encoding +
                    "\r\nContent-Length: " + QByteArray::number(compressed.size()) + "\r\n\r\n" +
                    compressed.left(compressed.size() / 2);
    server->setResponse("/packed", response);

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/packed"), result);
    webfetch.fetch();

    // Half of the packed data can still unpack to the start of the list. Passing that on with
    // status 200 would make a shortened list look complete.
    QCOMPARE(result->statusCode, 0);
    QVERIFY(result->content.isEmpty());
}

// Each row sets one of the three waits to the length under test and leaves the others at 60 s or,
// for the deadline, at 0, which means none.
void TestWebfetch::noWaitEndsEarly_data()
{
    QTest::addColumn<Response>("response");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("stallInterval");
    QTest::addColumn<int>("deadline");

    Response silent;
    silent.delivery = Delivery::Silent;
    // Headers alone are no data to the reply: a part of the body is.
    Response partOfBody = Response::ok("0123456789");
    partOfBody.delivery = Delivery::Stall;
    partOfBody.cutAt = 4;

    // Lengths that no coarse timer's rounding happens to hit.
    for (const int ms : {1030, 1470}) {
        QTest::addRow("first data, %d ms", ms) << silent << ms << 60000 << 0;
        QTest::addRow("stall, %d ms", ms) << partOfBody << 60000 << ms << 0;
        QTest::addRow("deadline, %d ms", ms) << silent << 60000 << 60000 << ms;
    }
}

void TestWebfetch::noWaitEndsEarly()
{
    QFETCH(Response, response);
    QFETCH(int, timeout);
    QFETCH(int, stallInterval);
    QFETCH(int, deadline);
    server->setResponse("/wait", response);
    // The shortest wait in force. A deadline of 0 must not count as the minimum, so the time-out
    // stands in for it: 60000, 1030 and 0 give 1030.
    const int limit = qMin(qMin(timeout, stallInterval), deadline > 0 ? deadline : timeout);

    auto *result = new WebfetchResult;
    Webfetch webfetch(server->url("/wait"), result);
    webfetch.setTimeout(timeout);
    webfetch.setStallInterval(stallInterval);
    webfetch.setDeadline(deadline);
    // Started before the fetch, so time spent setting up can only lengthen the measurement. A
    // value below the limit means that the wait itself was too short.
    QElapsedTimer clock;
    clock.start();
    webfetch.fetch();
    // Whole milliseconds, rounded down: a wait of 1029.9 ms counts as 1029 and fails a limit of
    // 1030. No upper bound is checked, as a busy machine may be late.
    const qint64 took = clock.nsecsElapsed() / 1000000;

    QVERIFY2(took >= limit, qPrintable(QStringLiteral("ended after %1 ms").arg(took)));
    QVERIFY(result->content.isEmpty());
}

// Creates a QCoreApplication, which is enough for networking and timers, so the test runs without
// a display.
QTEST_GUILESS_MAIN(TestWebfetch)
#include "tst_webfetch.moc"
