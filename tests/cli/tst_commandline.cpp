// The command line as the program reads it: the commands, their options and
// the site addresses, with what each malformed value is refused for.
#include "cli/commandline.h"
#include "engine/net/routes.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace uplark;

using Action = CommandLine::Action;
Q_DECLARE_METATYPE(uplark::CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void siteAddress_data();
    void siteAddress();
    void commands_data();
    void commands();
    void refused_data();
    void refused();
    void rates_data();
    void rates();
    void proxies_data();
    void proxies();
};

void TestCommandLine::siteAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parsed"); // "host port authority"; empty when refused
    QTest::newRow("host alone") << u"localhost"_s << u"localhost 80 localhost"_s;
    QTest::newRow("host and port") << u"localhost:8000"_s << u"localhost 8000 localhost:8000"_s;
    QTest::newRow("IPv6 with port") << u"[::1]:8000"_s << u"::1 8000 [::1]:8000"_s;
    QTest::newRow("refused") << u"localhost:0"_s << QString();
    QTest::newRow("https, port 443") << u"https://localhost"_s << u"localhost 443 localhost tls"_s;
    QTest::newRow("https with port and slash")
        << u"HTTPS://example.org:8443/"_s << u"example.org 8443 example.org:8443 tls"_s;
    QTest::newRow("http:// said") << u"http://[::1]:8000"_s << u"::1 8000 [::1]:8000"_s;
}

void TestCommandLine::siteAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, parsed);
    SiteAddress address{u"unchanged"_s, 1, "unchanged"};
    QString error;
    QCOMPARE(parseSiteAddress(text, &address, &error), !parsed.isEmpty());
    if (parsed.isEmpty()) {
        // A one-line reason, and the address left as it was.
        QVERIFY(!error.isEmpty() && !error.contains(u'\n'));
        QCOMPARE(address.host, u"unchanged"_s);
        return;
    }
    QCOMPARE(u"%1 %2 %3"_s.arg(address.host)
                     .arg(address.port)
                     .arg(QString::fromLatin1(address.authority))
                 + (address.tls ? u" tls"_s : u""_s),
             parsed);
}

void TestCommandLine::commands_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Action>("action");
    // "field=value" pairs the parsed line must hold.
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("nothing: window") << QStringList{} << Action::Window << QStringList{};
    QTest::newRow("window with addresses")
        << QStringList{u"--site"_s, u"localhost:8000"_s, u"--conversion-host=localhost:8001"_s}
        << Action::Window << QStringList{u"site=localhost:8000"_s, u"conversion=localhost:8001"_s};
    // A file opens the window with it, as an absolute path; this test
    // program is a file at hand, named relative to the working folder too.
    const QString program = QCoreApplication::applicationFilePath();
    const QString relative = QDir::current().relativeFilePath(program);
    QTest::newRow("window with a file")
        << QStringList{relative, u"--site=localhost:8000"_s} << Action::Window
        << QStringList{u"file="_s + program, u"site=localhost:8000"_s};
    QTest::newRow("window with a file after --")
        << QStringList{u"--"_s, program} << Action::Window << QStringList{u"file="_s + program};
    QTest::newRow("help") << QStringList{u"--help"_s} << Action::Help << QStringList{};
    QTest::newRow("version") << QStringList{u"--version"_s} << Action::Version << QStringList{};
    QTest::newRow("upload, every option")
        << QStringList{u"upload"_s,        u"v.mpg"_s,    u"--title"_s,    u"caf\u00e9"_s,
                       u"--description"_s, u"Line one"_s, u"--category"_s, u"Music"_s,
                       u"--tags"_s,        u"a b"_s,      u"--site"_s,     u"127.0.0.1:9"_s}
        << Action::Upload
        << QStringList{u"files=v.mpg"_s,
                       u"title=caf\u00e9"_s,
                       u"description=Line one"_s,
                       u"category=Music"_s,
                       u"tags=a b"_s,
                       u"site=127.0.0.1:9"_s,
                       u"conversion=127.0.0.1:9"_s,
                       u"stall=60"_s,
                       u"retries=0"_s,
                       u"rate=0"_s,
                       u"json=0"_s,
                       u"quiet=0"_s};
    QTest::newRow("upload, several files, unattended")
        << QStringList{u"upload"_s,
                       u"a.mp4"_s,
                       u"b c.mp4"_s,
                       u"--json"_s,
                       u"-q"_s,
                       u"--retry=3"_s,
                       u"--limit-rate"_s,
                       u"200k"_s,
                       u"--stall-timeout"_s,
                       u"0"_s,
                       u"--metadata=m.json"_s,
                       u"--site"_s,
                       u"s.example:81"_s,
                       u"--conversion-host"_s,
                       u"c.example"_s}
        << Action::Upload
        << QStringList{
               u"files=a.mp4|b c.mp4"_s, u"json=1"_s,  u"quiet=1"_s,         u"retries=3"_s,
               u"rate=204800"_s,         u"stall=0"_s, u"metadata=m.json"_s, u"site=s.example:81"_s,
               u"conversion=c.example"_s};
    QTest::newRow("upload, options first, description file")
        << QStringList{u"--description-file"_s, u"d.txt"_s,  u"--title=t"_s,   u"--category=19"_s,
                       u"--tags=x"_s,           u"upload"_s, u"my video.avi"_s}
        << Action::Upload
        << QStringList{u"files=my video.avi"_s, u"descriptionFile=d.txt"_s, u"description="_s,
                       u"category=19"_s};
    QTest::newRow("upload, file after --")
        << QStringList{u"upload"_s, u"--title=t"_s, u"--"_s, u"--odd name"_s} << Action::Upload
        << QStringList{u"files=--odd name"_s};
    QTest::newRow("account set, quiet, its own stall limit")
        << QStringList{u"account"_s, u"set"_s, u" alice "_s, u"--stall-timeout=5"_s, u"--quiet"_s}
        << Action::AccountSet << QStringList{u"user= alice "_s, u"stall=5"_s, u"quiet=1"_s};
    QTest::newRow("account show: the build's addresses")
        << QStringList{u"account"_s, u"show"_s} << Action::AccountShow
        << QStringList{u"site="_s + QString::fromLatin1(defaultSiteAddress().authority),
                       u"conversion="_s
                           + QString::fromLatin1(defaultConversionAddress().authority)};
    QTest::newRow("account forget")
        << QStringList{u"account"_s, u"forget"_s} << Action::AccountForget << QStringList{};
    QTest::newRow("account show, other site")
        << QStringList{u"account"_s, u"show"_s, u"--site=example.org"_s} << Action::AccountShow
        << QStringList{u"site=example.org"_s};
}

void TestCommandLine::commands()
{
    QFETCH(QStringList, args);
    QFETCH(Action, action);
    QFETCH(QStringList, fields);
    const CommandLine line = parseCommandLine(QStringList{u"uplark"_s} + args);
    QCOMPARE(line.error, QString());
    QCOMPARE(line.action, action);
    for (const QString &field : fields) {
        const QString name = field.section(u'=', 0, 0);
        const QString want = field.section(u'=', 1);
        const QHash<QString, QString> have{
            {u"files"_s, line.filePaths.join(u'|')},
            {u"file"_s, line.filePath},
            {u"title"_s, line.title},
            {u"description"_s, line.description},
            {u"descriptionFile"_s, line.descriptionFile},
            {u"category"_s, line.category},
            {u"tags"_s, line.tags},
            {u"user"_s, line.user},
            {u"site"_s, QString::fromLatin1(line.addresses.site.authority)},
            {u"conversion"_s, QString::fromLatin1(line.addresses.conversion.authority)},
            {u"metadata"_s, line.metadataFile},
            {u"json"_s, QString::number(line.json)},
            {u"quiet"_s, QString::number(line.quiet)},
            {u"retries"_s, QString::number(line.retries)},
            {u"rate"_s, QString::number(line.rateLimit)},
            {u"stall"_s, QString::number(line.stallSeconds)},
        };
        QVERIFY2(have.contains(name), qPrintable(name));
        QCOMPARE(have.value(name), want);
    }
}

void TestCommandLine::refused_data()
{
    QTest::addColumn<QStringList>("args");
    // A piece of the one-line message.
    QTest::addColumn<QString>("says");

    QTest::newRow("unknown option") << QStringList{u"--frobnicate"_s} << u"frobnicate"_s;
    QTest::newRow("neither command nor file") << QStringList{u"download"_s} << u"download"_s;
    QTest::newRow("a folder") << QStringList{QDir::tempPath()} << u"not a file"_s;
    QTest::newRow("two files") << QStringList{QCoreApplication::applicationFilePath(),
                                              QCoreApplication::applicationFilePath()}
                               << u"one file"_s;
    QTest::newRow("option without value") << QStringList{u"--site"_s} << u"site"_s;
    // Site addresses: nothing, no host, zero, too big or signed port, a
    // scheme, path or user part, a bare or unclosed IPv6 address.
    const QString addresses = u"|:8000|localhost:0|localhost:65536|localhost:+80|ftp://localhost|"
                              "https://|https://localhost/videos|localhost/videos|me@localhost|::1|"
                              "[::1:8000"_s;
    for (const QString &address : addresses.split(u'|'))
        QTest::addRow("site '%s'", qPrintable(address))
            << QStringList{u"--site="_s + address} << u"--site"_s;
    QTest::newRow("conversion port too big")
        << QStringList{u"--conversion-host"_s, u"localhost:65536"_s} << u"--conversion-host"_s;
    QTest::newRow("option twice") << QStringList{u"--site=a"_s, u"--site=b"_s} << u"once"_s;
    QTest::newRow("upload without file") << QStringList{u"upload"_s} << u"one or more files"_s;
    // The options of unattended uploads: malformed values, and options
    // without the command they go with.
    for (const char *rate : {"", "k", "1.5M", "-1", "1T", "1 k", "9999999999"})
        QTest::addRow("rate '%s'", rate)
            << QStringList{u"upload"_s, u"f"_s, u"--limit-rate="_s + QString::fromLatin1(rate)}
            << u"--limit-rate"_s;
    QTest::newRow("retry not a number")
        << QStringList{u"upload"_s, u"f"_s, u"--retry"_s, u"x"_s} << u"--retry"_s;
    QTest::newRow("stall timeout negative")
        << QStringList{u"upload"_s, u"f"_s, u"--stall-timeout=-1"_s} << u"--stall-timeout"_s;
    QTest::newRow("--json without upload")
        << QStringList{u"account"_s, u"show"_s, u"--json"_s} << u"upload command"_s;
    QTest::newRow("--stall-timeout with account show")
        << QStringList{u"account"_s, u"show"_s, u"--stall-timeout=1"_s} << u"account set"_s;
    QTest::newRow("-q for the window") << QStringList{u"-q"_s} << u"goes with a command"_s;
    QTest::newRow("socks proxy") << QStringList{u"--proxy=socks5://h:1080"_s} << u"http://"_s;
    QTest::newRow("proxy without host") << QStringList{u"--proxy=http://:3128"_s} << u"--proxy"_s;
    QTest::newRow("cacert without file") << QStringList{u"--cacert="_s} << u"--cacert"_s;
    QTest::newRow("both descriptions")
        << QStringList{u"upload"_s, u"f"_s, u"--description=a"_s, u"--description-file=b"_s}
        << u"not both"_s;
    QTest::newRow("upload options without upload")
        << QStringList{u"--title"_s, u"t"_s} << u"upload command"_s;
    QTest::newRow("account set without user")
        << QStringList{u"account"_s, u"set"_s} << u"set USER"_s;
}

void TestCommandLine::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const CommandLine line = parseCommandLine(QStringList{u"uplark"_s} + args);
    QVERIFY2(line.error.contains(says), qPrintable(line.error));
    QVERIFY(!line.error.contains(u'\n'));
}

void TestCommandLine::rates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::newRow("plain bytes") << u"500000"_s << qint64(500000);
    QTest::newRow("k, 1024-based") << u"200k"_s << qint64(204800);
    QTest::newRow("M in either case") << u"1m"_s << qint64(1048576);
    QTest::newRow("G beyond 32 bits") << u"3G"_s << qint64(3) * 1024 * 1024 * 1024;
    QTest::newRow("0: no limit, as curl") << u"0"_s << qint64(0);
}

void TestCommandLine::rates()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytesPerSecond);
    QCOMPARE(parseRate(text), std::optional<qint64>(bytesPerSecond));
}

void TestCommandLine::proxies_data()
{
    QTest::addColumn<QStringList>("environment"); // NAME=VALUE
    QTest::addColumn<QString>("option");          // --proxy, or nothing
    // "HOST TLS" for each connection asked about, and the proxy it goes
    // through ("direct", or "error: ..." for settings refused).
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("through");

    const QStringList both{u"site.example 0"_s, u"site.example 1"_s};
    QTest::newRow("nothing set") << QStringList{} << QString() << both
                                 << QStringList{u"direct"_s, u"direct"_s};
    QTest::newRow("each scheme its variable")
        << QStringList{u"http_proxy=http://p1:3128"_s, u"https_proxy=p2:8080/"_s} << QString() << both
        << QStringList{u"p1:3128"_s, u"p2:8080"_s};
    QTest::newRow("upper case; lower case wins")
        << QStringList{u"HTTP_PROXY=http://upper:1"_s, u"http_proxy=http://lower:2"_s,
                       u"HTTPS_PROXY=http://[::1]:3"_s}
        << QString() << both << QStringList{u"lower:2"_s, u"[::1]:3"_s};
    QTest::newRow("no port: 1080") << QStringList{u"http_proxy=proxy.example"_s} << QString()
                                   << QStringList{u"a 0"_s} << QStringList{u"proxy.example:1080"_s};
    QTest::newRow("--proxy for both, over the variables")
        << QStringList{u"http_proxy=http://p1:3128"_s} << u"http://u%40x:p%3Aw@cli:9"_s << both
        << QStringList{u"cli:9"_s, u"cli:9"_s};
    QTest::newRow("no_proxy: names, domains, addresses, ranges")
        << QStringList{u"https_proxy=p:1"_s,
                       u"NO_PROXY=localhost, .corp.example,example.org,[::1],10.0.0.0/8"_s}
        << QString()
        << QStringList{u"localhost 1"_s, u"LOCALHOST 1"_s, u"a.corp.example 1"_s,
                       u"corp.example 1"_s, u"www.example.org 1"_s, u"badexample.org 1"_s,
                       u"::1 1"_s, u"10.1.2.3 1"_s, u"11.1.2.3 1"_s}
        << QStringList{u"direct"_s, u"direct"_s, u"direct"_s, u"direct"_s, u"direct"_s,
                       u"p:1"_s,    u"direct"_s, u"direct"_s, u"p:1"_s};
    QTest::newRow("no_proxy * applies to --proxy too")
        << QStringList{u"no_proxy=*"_s} << u"cli:9"_s << both
        << QStringList{u"direct"_s, u"direct"_s};
    QTest::newRow("malformed variable") << QStringList{u"https_proxy=socks5://x:1"_s} << QString()
                                        << both << QStringList{u"error: https_proxy"_s};
}

void TestCommandLine::proxies()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, option);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, through);
    QProcessEnvironment env;
    for (const QString &pair : environment)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    QStringList args{u"uplark"_s};
    if (!option.isEmpty())
        args << u"--proxy"_s << option;
    const CommandLine line = parseCommandLine(args);
    QVERIFY2(line.error.isEmpty(), qPrintable(line.error));
    RouteTable routes;
    QString error;
    if (!applyNetworkOptions(line, env, &routes, &error)) {
        QVERIFY2(through.constFirst().startsWith(u"error: "_s), qPrintable(error));
        QVERIFY2(error.contains(through.constFirst().mid(7)), qPrintable(error));
        return;
    }
    QStringList got;
    for (const QString &question : asked) {
        const std::optional<ProxyAddress> proxy = routes.proxies().proxyFor(
            question.section(u' ', 0, 0), question.section(u' ', 1) == u"1"_s);
        got.append(proxy ? proxy->name() : u"direct"_s);
    }
    QCOMPARE(got, through);
    if (option.contains(u'@')) {
        // Percent-decoded; the name never shows the password.
        QCOMPARE(routes.proxies().every->user, u"u@x"_s);
        QCOMPARE(routes.proxies().every->password, u"p:w"_s);
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
