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

namespace {

// "a|b c|d" as the list {"a", "b c", "d"}; "" as the empty list.
QStringList list(const QString &items)
{
    return items.isEmpty() ? QStringList() : items.split(u'|');
}

} // namespace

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
    // Refused: nothing, no host, zero, too big or signed port, a scheme,
    // path or user part, a bare or unclosed IPv6 address.
    const QString refused = u"|:8000|localhost:0|localhost:65536|localhost:+80|ftp://localhost|"
                            "https://|https://localhost/videos|localhost/videos|me@localhost|::1|"
                            "[::1:8000"_s;
    for (const QString &address : refused.split(u'|'))
        QTest::addRow("refused '%s'", qPrintable(address)) << address << QString();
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
    QTest::addColumn<QStringList>("fields"); // "field=value" pairs the parsed line must hold
    const auto row = [](const char *name, const QString &args, Action action,
                        const QString &fields) {
        QTest::newRow(name) << list(args) << action << fields.split(u';', Qt::SkipEmptyParts);
    };
    row("nothing: window", {}, Action::Window, {});
    row("window with addresses", u"--site|localhost:8000|--conversion-host=localhost:8001"_s,
        Action::Window, u"site=localhost:8000;conversion=localhost:8001"_s);
    // A file opens the window with it, as an absolute path; this test
    // program is a file at hand, named relative to the working folder too.
    const QString program = QCoreApplication::applicationFilePath();
    row("window with a file",
        QDir::current().relativeFilePath(program) + u"|--site=localhost:8000"_s, Action::Window,
        u"file="_s + program + u";site=localhost:8000"_s);
    row("window with a file after --", u"--|"_s + program, Action::Window, u"file="_s + program);
    row("help", u"--help"_s, Action::Help, {});
    row("version", u"--version"_s, Action::Version, {});
    row("upload, every option",
        u"upload|v.mpg|--title|caf\u00e9|--description|Line one|--category|Music|--tags|a b|"
        "--site|127.0.0.1:9"_s,
        Action::Upload,
        u"files=v.mpg;title=caf\u00e9;description=Line one;category=Music;tags=a b;"
        "site=127.0.0.1:9;conversion=127.0.0.1:9;stall=60;retries=0;rate=0;json=0;quiet=0"_s);
    row("upload, several files, unattended",
        u"upload|a.mp4|b c.mp4|--json|-q|--retry=3|--limit-rate|200k|--stall-timeout|0|"
        "--metadata=m.json|--site|s.example:81|--conversion-host|c.example"_s,
        Action::Upload,
        u"files=a.mp4|b c.mp4;json=1;quiet=1;retries=3;rate=204800;stall=0;metadata=m.json;"
        "site=s.example:81;conversion=c.example"_s);
    row("upload, options first, description file",
        u"--description-file|d.txt|--title=t|--category=19|--tags=x|upload|my video.avi"_s,
        Action::Upload, u"files=my video.avi;descriptionFile=d.txt;description=;category=19"_s);
    row("upload, file after --", u"upload|--title=t|--|--odd name"_s, Action::Upload,
        u"files=--odd name"_s);
    row("account set, quiet, its own stall limit",
        u"account|set| alice |--stall-timeout=5|--quiet"_s, Action::AccountSet,
        u"user= alice ;stall=5;quiet=1"_s);
    row("account show: the build's addresses", u"account|show"_s, Action::AccountShow,
        u"site="_s + QString::fromLatin1(defaultSiteAddress().authority) + u";conversion="_s
            + QString::fromLatin1(defaultConversionAddress().authority));
    row("account forget", u"account|forget"_s, Action::AccountForget, {});
    row("account show, other site", u"account|show|--site=example.org"_s, Action::AccountShow,
        u"site=example.org"_s);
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
    QTest::addColumn<QString>("says"); // a piece of the one-line message
    const auto row = [](const QString &args, const QString &says) {
        QTest::addRow("%s", qPrintable(args)) << list(args) << says;
    };
    row(u"--frobnicate"_s, u"frobnicate"_s);
    row(u"download"_s, u"download"_s); // neither command nor file
    row(QDir::tempPath(), u"not a file"_s);
    const QString program = QCoreApplication::applicationFilePath();
    row(program + u'|' + program, u"one file"_s);
    row(u"--site"_s, u"site"_s); // no value
    // Which addresses are refused is the address parser's table.
    row(u"--site=localhost:0"_s, u"--site"_s);
    row(u"--conversion-host|localhost:65536"_s, u"--conversion-host"_s);
    row(u"--site=a|--site=b"_s, u"once"_s);
    row(u"upload"_s, u"one or more files"_s);
    // The options of unattended uploads: malformed values, and options
    // without the command they go with.
    for (const char *rate : {"", "k", "1.5M", "-1", "1T", "1 k", "9999999999"})
        row(u"upload|f|--limit-rate="_s + QString::fromLatin1(rate), u"--limit-rate"_s);
    row(u"upload|f|--retry|x"_s, u"--retry"_s);
    row(u"upload|f|--stall-timeout=-1"_s, u"--stall-timeout"_s);
    row(u"account|show|--json"_s, u"upload command"_s);
    row(u"account|show|--stall-timeout=1"_s, u"account set"_s);
    row(u"-q"_s, u"goes with a command"_s);
    row(u"--proxy=socks5://h:1080"_s, u"http://"_s);
    row(u"--proxy=http://:3128"_s, u"--proxy"_s);
    row(u"--cacert="_s, u"--cacert"_s);
    row(u"upload|f|--description=a|--description-file=b"_s, u"not both"_s);
    row(u"--title|t"_s, u"upload command"_s);
    row(u"account|set"_s, u"set USER"_s);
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
    const auto row = [](const char *name, const QString &environment, const QString &option,
                        const QString &asked, const QString &through) {
        QTest::newRow(name) << list(environment) << option << list(asked) << list(through);
    };
    const QString both = u"site.example 0|site.example 1"_s;
    row("nothing set", {}, {}, both, u"direct|direct"_s);
    row("each scheme its variable", u"http_proxy=http://p1:3128|https_proxy=p2:8080/"_s, {}, both,
        u"p1:3128|p2:8080"_s);
    row("upper case; lower case wins",
        u"HTTP_PROXY=http://upper:1|http_proxy=http://lower:2|HTTPS_PROXY=http://[::1]:3"_s, {},
        both, u"lower:2|[::1]:3"_s);
    row("no port: 1080", u"http_proxy=proxy.example"_s, {}, u"a 0"_s, u"proxy.example:1080"_s);
    row("--proxy for both, over the variables", u"http_proxy=http://p1:3128"_s,
        u"http://u%40x:p%3Aw@cli:9"_s, both, u"cli:9|cli:9"_s);
    row("no_proxy: names, domains, addresses, ranges",
        u"https_proxy=p:1|NO_PROXY=localhost, .corp.example,example.org,[::1],10.0.0.0/8"_s, {},
        u"localhost 1|LOCALHOST 1|a.corp.example 1|corp.example 1|www.example.org 1|"
        "badexample.org 1|::1 1|10.1.2.3 1|11.1.2.3 1"_s,
        u"direct|direct|direct|direct|direct|p:1|direct|direct|p:1"_s);
    row("no_proxy * applies to --proxy too", u"no_proxy=*"_s, u"cli:9"_s, both, u"direct|direct"_s);
    row("malformed variable", u"https_proxy=socks5://x:1"_s, {}, both, u"error: https_proxy"_s);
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
