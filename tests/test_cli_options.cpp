// The command-line tool's option parser, in-process: what each command line means,
// and the exact reason a refused one gives. The process-level runs (exit statuses,
// signals, files left alone) are in test_cli.cpp.
#include "cli/cli_options.h"

#include <QtTest>

using namespace vaskel::cli;

// Registers Command and SettingTexts with the meta-type system, so that QTest::addColumn and
// QFETCH can carry them as data columns; the columns of those types below depend on it.
Q_DECLARE_METATYPE(vaskel::cli::Command)
Q_DECLARE_METATYPE(vaskel::SettingTexts)

class TestCliOptions : public QObject {
    Q_OBJECT

private slots:
    // Each row is a command line that must parse, given with every field it is expected to set.
    // Fields the line leaves alone keep their defaults: empty output and audio, 5 seconds, force
    // and verbose off, and no inputs.
    void accepted_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<QStringList>("inputs");

        // The inputs keep the order they were typed in, b.png before a.mp4, so the parser is
        // expected not to sort them.
        QTest::newRow("convert with defaults")
            << QStringList{"convert", "-o", "o.ts", "b.png", "a.mp4"} << Command::Convert << "o.ts"
            << 5 << QString() << false << false << QStringList{"b.png", "a.mp4"};
        // The = form and the separate-argument form are mixed on one line: --output and --seconds
        // use =, while --audio takes the next argument. 0010 must read as decimal 10.
        QTest::newRow("carousel, every option, = form and leading zeros")
            << QStringList{"carousel", "--output=o.ts", "--seconds=0010", "--audio",
                           "m.wav",    "--force",       "--verbose",      "x.jpg"}
            << Command::Carousel << "o.ts" << 10 << "m.wav" << true << true << QStringList{"x.jpg"};
        // 3600 is accepted, and the refused rows reject 0 and 3601, so the range is 1 to 3600
        // inclusive. Convert's --image-seconds fills the same options.seconds field as carousel's
        // --seconds.
        QTest::newRow("limits of the seconds")
            << QStringList{"convert", "--image-seconds", "3600", "-o", "o.ts", "a.mp4"}
            << Command::Convert << "o.ts" << 3600 << QString() << false << false
            << QStringList{"a.mp4"};
        // A lone dash is an input. The -- marker is dropped, and everything after it stays an
        // input even when it looks like an option, so force stays false.
        QTest::newRow("a lone dash, and anything after --, are inputs")
            << QStringList{"convert", "-o", "o.ts", "-", "--", "--force", "-x.mp4"}
            << Command::Convert << "o.ts" << 5 << QString() << false << false
            << QStringList{"-", "--force", "-x.mp4"};
        // -h after the command turns the run into Help. Output and inputs come back empty although
        // a.mp4 was given, and the missing -o is not reported.
        QTest::newRow("help after the command")
            << QStringList{"convert", "-h", "a.mp4"} << Command::Help << QString() << 5 << QString()
            << false << false << QStringList{};
        // Neither version nor settings needs -o or an input, unlike convert and carousel.
        QTest::newRow("version alone") << QStringList{"--version"} << Command::Version << QString()
                                       << 5 << QString() << false << false << QStringList{};
        QTest::newRow("settings alone") << QStringList{"settings"} << Command::Settings << QString()
                                        << 5 << QString() << false << false << QStringList{};
    }

    // ok() is checked first, so a refused line prints its own reason instead of a run of field
    // mismatches.
    void accepted()
    {
        QFETCH(QStringList, args);
        QFETCH(Command, command);
        QFETCH(QString, output);
        QFETCH(int, seconds);
        QFETCH(QString, audio);
        QFETCH(bool, force);
        QFETCH(bool, verbose);
        QFETCH(QStringList, inputs);

        const ParseResult parsed = parse_arguments(args);
        QVERIFY2(parsed.ok(), qPrintable(parsed.error));
        QCOMPARE(parsed.options.command, command);
        QCOMPARE(parsed.options.output, output);
        QCOMPARE(parsed.options.seconds, seconds);
        QCOMPARE(parsed.options.audio, audio);
        QCOMPARE(parsed.options.force, force);
        QCOMPARE(parsed.options.verbose, verbose);
        QCOMPARE(parsed.options.inputs, inputs);
    }

    // Settings for one run are gathered by key, each as typed; whether they agree with
    // the stored ones (a PMT PID on a stored first PID) is judged when the job starts.
    void setting_overrides_data()
    {
        using namespace vaskel::setting_keys;
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<vaskel::SettingTexts>("overrides");
        // With no setting options the map must be empty; it is not filled with stored values.
        QTest::newRow("none") << QStringList{"convert", "-o", "o.ts", "a.mp4"}
                              << vaskel::SettingTexts{};
        // Values are kept as typed: 0x12c and 0x258 stay hex text, and non-ASCII names pass
        // through unchanged. Both the --key=value form and the separate-argument form feed the
        // same map.
        QTest::newRow("every identity field, both forms")
            << QStringList{"convert",
                           "--service-name=Canal Señal",
                           "--provider",
                           "Televisión Ávila",
                           "--program-number",
                           "77",
                           "--transport-stream-id=0x12c",
                           "--network-id",
                           "8916",
                           "--pmt-pid",
                           "257",
                           "--start-pid",
                           "0x258",
                           "--loudness",
                           "r128",
                           "-o",
                           "o.ts",
                           "a.mp4"}
            << vaskel::SettingTexts{
                   {kServiceName, "Canal Señal"}, {kProviderName, "Televisión Ávila"},
                   {kProgramNumber, "77"},        {kTransportStreamId, "0x12c"},
                   {kOriginalNetworkId, "8916"},  {kPmtPid, "257"},
                   {kStartPid, "0x258"},          {kLoudness, "r128"}};
        // The flag pair writes a single key, with the text true or false, rather than two separate
        // keys.
        QTest::newRow("silent track on and off")
            << QStringList{"carousel", "--silent-audio", "-o", "o.ts", "x.jpg"}
            << vaskel::SettingTexts{{kCarouselSilentAudio, "true"}};
        QTest::newRow("no silent track")
            << QStringList{"carousel", "--no-silent-audio", "-o", "o.ts", "x.jpg"}
            << vaskel::SettingTexts{{kCarouselSilentAudio, "false"}};
    }

    void setting_overrides()
    {
        QFETCH(QStringList, args);
        QFETCH(vaskel::SettingTexts, overrides);
        const ParseResult parsed = parse_arguments(args);
        QVERIFY2(parsed.ok(), qPrintable(parsed.error));
        QCOMPARE(parsed.options.setting_overrides, overrides);
        // Every row ends with exactly one input. This count catches a setting's value being taken
        // as an input, or an input being taken as a value.
        QCOMPARE(parsed.options.inputs.size(), 1);
    }

    // Each row must fail with exactly this text. The comparison is exact, so wording, quoting and
    // option spelling are all checked.
    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");

        const QString in = "in.png";
        // This is the middle of the seconds-range message. Each row adds the option name as typed
        // before it and the refused text in single quotes after it.
        const QString range = " debe ser un número entero de 1 a 3600, no ";
        // An empty command line names the four commands; help and version are not among them.
        QTest::newRow("nothing") << QStringList{}
                                 << "falta la orden: convert, carousel, check o settings";
        QTest::newRow("unknown command")
            << QStringList{"transcode", "-o", "out.ts", in}
            << "orden desconocida: 'transcode' (use convert, carousel, "
               "check o settings)";
        // The unknown option is quoted whole, with its =1 included.
        QTest::newRow("unknown option") << QStringList{"convert", "--fast=1", "-o", "out.ts", in}
                                        << "opción desconocida: '--fast=1'";
        QTest::newRow("no output")
            << QStringList{"convert", in} << "falta el archivo de salida (-o SALIDA.ts)";
        // A trailing -o with nothing after it counts as a missing value, reported under the short
        // name as typed.
        QTest::newRow("output without value")
            << QStringList{"convert", in, "-o"} << "falta el valor de la opción -o";
        // An empty value after = counts as missing too, and this time the message uses the long
        // name.
        QTest::newRow("empty output")
            << QStringList{"convert", "--output=", in} << "falta el valor de la opción --output";
        // -o and --output set the same option, so the repeat is reported under the long name.
        QTest::newRow("output twice")
            << QStringList{"convert", "-o", "out.ts", "--output", "b.ts", in}
            << "la opción --output se indicó más de una vez";
        // A repeat is refused even when both values are the same.
        QTest::newRow("seconds twice")
            << QStringList{"carousel", "--seconds=2", "--seconds", "2", "-o", "out.ts", in}
            << "la opción --seconds se indicó más de una vez";
        QTest::newRow("no input") << QStringList{"convert", "-o", "out.ts"}
                                  << "falta al menos un archivo de entrada";
        // Carousel needs at least one image even when --audio is given, and its message differs
        // from convert's.
        QTest::newRow("no image") << QStringList{"carousel", "-o", "out.ts", "--audio", "a.wav"}
                                  << "falta al menos una imagen";
        QTest::newRow("empty input") << QStringList{"convert", "-o", "out.ts", ""}
                                     << "un archivo de entrada no puede ser un texto vacío";
        QTest::newRow("seconds 0")
            << QStringList{"convert", "--image-seconds", "0", "-o", "out.ts", in}
            << "--image-seconds" + range + "'0'";
        QTest::newRow("seconds 3601")
            << QStringList{"carousel", "--seconds", "3601", "-o", "out.ts", in}
            << "--seconds" + range + "'3601'";
        // Only plain digits count as seconds. A fraction, a sign (even +) or a unit suffix all
        // give the same range message, with the value echoed as typed.
        QTest::newRow("seconds fraction")
            << QStringList{"convert", "--image-seconds=2.5", "-o", "out.ts", in}
            << "--image-seconds" + range + "'2.5'";
        QTest::newRow("seconds negative")
            << QStringList{"carousel", "--seconds", "-3", "-o", "out.ts", in}
            << "--seconds" + range + "'-3'";
        QTest::newRow("seconds with sign")
            << QStringList{"carousel", "--seconds", "+3", "-o", "out.ts", in}
            << "--seconds" + range + "'+3'";
        QTest::newRow("seconds with unit")
            << QStringList{"carousel", "--seconds", "5s", "-o", "out.ts", in}
            << "--seconds" + range + "'5s'";
        // Options belong to their command. --audio under convert and --image-seconds under
        // carousel are reported as unknown, not as misplaced.
        QTest::newRow("audio for convert")
            << QStringList{"convert", "--audio", "a.wav", "-o", "out.ts", in}
            << "opción desconocida: '--audio'";
        QTest::newRow("convert option for carousel")
            << QStringList{"carousel", "--image-seconds", "3", "-o", "out.ts", in}
            << "opción desconocida: '--image-seconds'";
        // Flags take no value, so --force=yes is refused rather than read as true.
        QTest::newRow("flag with value")
            << QStringList{"convert", "--force=yes", "-o", "out.ts", in}
            << "la opción --force no admite valor";
        // Setting values are checked during parsing. The option name comes first, then the
        // setting's own sentence, which quotes the value in «» instead of the parser's single
        // quotes.
        QTest::newRow("setting out of range, with the settings' own words")
            << QStringList{"convert", "--program-number", "0", "-o", "out.ts", in}
            << "--program-number: El número de programa debe ser un número entero de 1 a 65535, "
               "no «0».";
        QTest::newRow("unknown norm")
            << QStringList{"carousel", "--loudness=ebu", "-o", "out.ts", in}
            << "--loudness: La sonoridad debe ser off, r128 o a85, no «ebu».";
        // A name made of a single blank counts as empty.
        QTest::newRow("blank service name")
            << QStringList{"convert", "--service-name", " ", "-o", "out.ts", in}
            << "--service-name: El nombre del servicio no puede estar vacío.";
        QTest::newRow("setting twice")
            << QStringList{"convert", "--pmt-pid", "500", "--pmt-pid=501", "-o", "out.ts", in}
            << "la opción --pmt-pid se indicó más de una vez";
        QTest::newRow("silent track for convert")
            << QStringList{"convert", "--silent-audio", "-o", "out.ts", in}
            << "opción desconocida: '--silent-audio'";
        // The two silent-audio flags exclude each other, and one message names both.
        QTest::newRow("silent track both ways")
            << QStringList{"carousel", "--silent-audio", "--no-silent-audio", "-o", "out.ts", in}
            << "--silent-audio y --no-silent-audio: solo se admite una de las dos, una vez";
        // settings accepts none of the setting options.
        QTest::newRow("settings takes nothing")
            << QStringList{"settings", "--loudness", "r128"} << "opción desconocida: '--loudness'";
        // The first problem is the one reported: the unknown --fast comes before --help, so the
        // later help request does not save the line.
        QTest::newRow("the first problem is the one reported")
            << QStringList{"convert", "--fast", "--help"} << "opción desconocida: '--fast'";
    }

    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const ParseResult parsed = parse_arguments(args);
        // ok() is checked before the text, so a line that was wrongly accepted fails plainly.
        QVERIFY(!parsed.ok());
        QCOMPARE(parsed.error, error);
    }
};

QTEST_GUILESS_MAIN(TestCliOptions)
#include "test_cli_options.moc"
