#include "scan_test_support.h"
#include "support/loopback_listener.h"
#include "support/ooxml_fixture.h"
#include "support/pdf_fixture.h"
#include "support/temp_dir.h"

#include "core/json_text.h"
#include "engine/engine.h"
#include "integrity/integrity.h"
#include "readers/media_info.h"
#include "scan/protocol.h"

#include <QImage>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/socket.h>

// The worker loads libav only for a file it decodes, Poppler and qpdf only
// for a PDF, Qt Gui only for an image and libzip with its libcrypto only for
// a ZIP whose parts are read, from the modules beside it, and it does so
// confined.

namespace {

using namespace std::chrono_literals;
using scan_test::finish_all;
using scan_test::hooked_options;
using scan_test::options;

const std::string MEDIA_FILE = TAVREL_TEST_DATA "/media/tone.flac";

std::string maps_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool maps_hold(const std::string& maps, const std::string& library)
{
    return maps.find("/" + library) != std::string::npos;
}

std::map<std::string, std::string> members(const std::string& json)
{
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : tavrel::scan_protocol::object_members(json))
        out[key] = tavrel::scan_protocol::string_value(value);
    return out;
}

std::string integrity_in_process(const std::string& path)
{
    tavrel::FileContext context(path);
    std::string json;
    tavrel::append_json_object(json, tavrel::run_integrity_engine(context, {}));
    return json;
}

tavrel::ScanResult scan_one(tavrel::ScanClient& scans, const std::string& path,
                            unsigned what = tavrel::WANT_ENGINES | tavrel::WANT_PREVIEW)
{
    const auto id = scans.submit({path, what, 60s});
    auto results = finish_all(scans);
    return results[id];
}

// A picture, and what the window's preview of it shows, as a worker sent it.
std::string write_picture(const TempDir& dir)
{
    const std::string path = dir.path("picture.png");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    return path;
}
QImage previewed_image(tavrel::ScanClient& scans, const std::string& path)
{
    const tavrel::ScanResult preview = scan_one(scans, path, tavrel::WANT_PREVIEW | tavrel::WANT_PREVIEW_IMAGE);
    EXPECT_TRUE(preview.failure.empty()) << preview.failure;
    return QImage::fromData(QByteArray::fromStdString(preview.preview_png), "PNG");
}

// What the loader says about a module that is not at `path`.
std::string loader_message_for_missing(const std::string& path)
{
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);
    const char* text = ::dlerror();
    return text ? text : "";
}

// A word-processing document: a ZIP whose parts libzip reads.
std::string write_document(const TempDir& dir)
{
    return ooxml_fixture::write_zip(dir.path("letter.docx"),
                                    ooxml_fixture::document_package(ooxml_fixture::paragraph({"Dear reader"})));
}

// A copy of the worker and its libcurl in `folder`, so that /proc/self/exe
// points there.
std::string copy_worker_into(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    const std::string worker = folder + "/tavrel-scan-worker";
    std::filesystem::copy_file(TAVREL_BIN_DIR "/tavrel-scan-worker", worker);
    std::filesystem::copy_file(TAVREL_BIN_DIR "/libcurl-gnutls.so.4", folder + "/libcurl-gnutls.so.4");
    return worker;
}

}  // namespace

TEST(ScanWorkerModules, HeavyLibrariesLoadOnlyForTheFilesThatNeedThemInAConfinedWorker)
{
    TempDir dir;
    // A worker started on its own, as where there is no template: one
    // forked from the template has its libraries loaded before it starts.
    tavrel::ScanOptions own = hooked_options(1);
    own.from_template = false;
    tavrel::ScanClient scans(own);
    // The worker is confined before it reads anything: writing is refused.
    const auto probes = members(scan_one(scans, dir.write("tavrel-test-hook-probe", "")).metadata_json);
    EXPECT_TRUE(probes.at("Probe:Write").starts_with("refused: ")) << probes.at("Probe:Write");
    ASSERT_EQ(scans.worker_pids().size(), 1u);
    const pid_t worker = scans.worker_pids().front();

    for (const std::string& path : {dir.write("notes.txt", "two\nlines\n"), dir.write("data.json", R"({"a":[1,{"b":null}]})"),
                                    dir.write("conf.toml", "title = \"x\"\n"), dir.write("table.csv", "a,b\n1,2\n")})
        EXPECT_TRUE(scan_one(scans, path).failure.empty()) << path;
    ASSERT_EQ(scans.worker_pids(), std::vector<pid_t>{worker});
    std::string maps = maps_of(worker);
    ASSERT_TRUE(maps_hold(maps, "libmediainfo.so")) << "the maps of the worker were not read";
    for (const char* library : {"libavformat.so", "libavcodec.so", "libtavrel-media-decoder.so", "libpoppler.so",
                                "libqpdf.so", "libtavrel-pdf.so", "libQt6Gui.so", "libtavrel-image.so", "libzip.so",
                                "libcrypto.so", "libtavrel-zip.so", "libheif.so", "libtavrel-heif.so", "libjxl.so",
                                "libtavrel-jxl.so"})
        EXPECT_FALSE(maps_hold(maps, library)) << library << " loaded for text files";
    // MediaInfoLib's libcurl is the worker's own, without a TLS or directory stack.
    EXPECT_TRUE(maps.find(TAVREL_BIN_DIR "/libcurl-gnutls.so.4") != std::string::npos);
    for (const char* library : {"libgnutls.so", "libgssapi_krb5.so", "libldap-", "libssh2.so", "librtmp.so"})
        EXPECT_FALSE(maps_hold(maps, library)) << library << " loaded by a worker";

    // Before the media file: libav brings libcrypto too.
    const std::string docx = write_document(dir);
    const tavrel::ScanResult letter = scan_one(scans, docx);
    EXPECT_EQ(letter.integrity_json, integrity_in_process(docx));
    maps = maps_of(worker);
    for (const char* library : {"libzip.so", "libcrypto.so", "libtavrel-zip.so"})
        EXPECT_TRUE(maps_hold(maps, library)) << library << " not loaded for a DOCX";

    const tavrel::ScanResult media = scan_one(scans, MEDIA_FILE);
    EXPECT_EQ(media.integrity_json, integrity_in_process(MEDIA_FILE));
    maps = maps_of(worker);
    for (const char* library : {"libavformat.so", "libavcodec.so", "libtavrel-media-decoder.so"})
        EXPECT_TRUE(maps_hold(maps, library)) << library << " not loaded for a media file";
    for (const char* library : {"libpoppler.so", "libqpdf.so", "libtavrel-pdf.so", "libQt6Gui.so"})
        EXPECT_FALSE(maps_hold(maps, library)) << library << " loaded for a media file";

    const std::string pdf = dir.path("three.pdf");
    pdf_fixture::write_with_qt(pdf, 3);
    const tavrel::ScanResult document = scan_one(scans, pdf);
    EXPECT_EQ(document.integrity_json, integrity_in_process(pdf));
    maps = maps_of(worker);
    for (const char* library : {"libpoppler.so", "libqpdf.so", "libtavrel-pdf.so"})
        EXPECT_TRUE(maps_hold(maps, library)) << library << " not loaded for a PDF";
    EXPECT_FALSE(maps_hold(maps, "libQt6Gui.so")) << "Qt Gui loaded for a PDF";

    // The window's preview of an image: scaled to fit the box.
    EXPECT_EQ(previewed_image(scans, write_picture(dir)).size(), QSize(693, 520));
    maps = maps_of(worker);
    for (const char* library : {"libQt6Gui.so", "libtavrel-image.so"})
        EXPECT_TRUE(maps_hold(maps, library)) << library << " not loaded for an image preview";
    EXPECT_EQ(scans.worker_pids(), std::vector<pid_t>{worker});
}

// A playlist naming a web address: the worker's libcurl fails the transfer
// as a refused connection does, so the worker reports what a reader denied
// the network reports, and no connection is made.
TEST(ScanWorkerModules, TheWorkersLibcurlConnectsNowhere)
{
    const LoopbackListener listener(SOCK_NONBLOCK);
    TempDir dir;
    const std::string playlist = dir.write("remote.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nhttp://127.0.0.1:" +
                                                             listener.port() + "/segment.ts\n#EXT-X-ENDLIST\n");
    tavrel::ScanClient scans(options(1));
    const tavrel::ScanResult result = scan_one(scans, playlist);
    ASSERT_TRUE(result.failure.empty()) << result.failure;
    EXPECT_NE(result.metadata_json.find("HLS"), std::string::npos) << result.metadata_json;
    const int visitor = ::accept(listener.fd(), nullptr, nullptr);
    EXPECT_LT(visitor, 0) << "the worker connected to the listener";
    if (visitor >= 0)
        ::close(visitor);
    if (tavrel::media_reader_confinement().network) {
        tavrel::FileContext context(playlist);
        std::string json;
        tavrel::append_json_object(json, tavrel::describe_file(context, {}));
        EXPECT_EQ(result.metadata_json, json);
    }
}

TEST(ScanWorkerModules, AnInstalledWorkerFindsThemInLibTavrel)
{
    TempDir dir;
    const std::string worker = copy_worker_into(dir.path("bin"));
    std::filesystem::create_directories(dir.path("lib/tavrel"));
    for (const char* module : {"libtavrel-media-decoder.so", "libtavrel-pdf.so", "libtavrel-image.so", "libtavrel-zip.so"})
        std::filesystem::copy_file(std::string(TAVREL_BIN_DIR "/") + module, dir.path("lib/tavrel/") + module);
    tavrel::ScanClient scans({worker, 1});
    EXPECT_EQ(scan_one(scans, MEDIA_FILE).integrity_json, integrity_in_process(MEDIA_FILE));
    const std::string pdf = dir.path("three.pdf");
    pdf_fixture::write_with_qt(pdf, 3);
    EXPECT_EQ(scan_one(scans, pdf).integrity_json, integrity_in_process(pdf));
    EXPECT_EQ(previewed_image(scans, write_picture(dir)).size(), QSize(693, 520));
    const std::string docx = write_document(dir);
    EXPECT_EQ(scan_one(scans, docx).integrity_json, integrity_in_process(docx));
    const std::string maps = maps_of(scans.worker_pids().front());
    EXPECT_TRUE(maps_hold(maps, "lib/tavrel/libtavrel-image.so"));
    EXPECT_TRUE(maps_hold(maps, "lib/tavrel/libtavrel-media-decoder.so"));
    EXPECT_TRUE(maps_hold(maps, "lib/tavrel/libtavrel-pdf.so"));
    EXPECT_TRUE(maps_hold(maps, "lib/tavrel/libtavrel-zip.so"));
    EXPECT_TRUE(maps_hold(maps, "bin/libcurl-gnutls.so.4"));
}

TEST(ScanWorkerModules, AMissingModuleFailsItsFilesWithTheLoadersMessage)
{
    TempDir dir;
    const std::string worker = copy_worker_into(dir.path("bin"));
    const std::string media_failure = loader_message_for_missing(dir.path("bin/libtavrel-media-decoder.so"));
    const std::string pdf_failure = loader_message_for_missing(dir.path("bin/libtavrel-pdf.so"));
    const std::string image_failure = loader_message_for_missing(dir.path("bin/libtavrel-image.so"));
    const std::string zip_failure = loader_message_for_missing(dir.path("bin/libtavrel-zip.so"));
    ASSERT_FALSE(media_failure.empty());
    tavrel::ScanClient scans({worker, 1});

    const tavrel::ScanResult media = scan_one(scans, MEDIA_FILE);
    EXPECT_TRUE(media.failure.empty()) << media.failure;
    EXPECT_EQ(members(media.integrity_json).at("Scan:ErrorMessage"), media_failure);
    // The metadata needs no decoding: it is what a worker with the module gives.
    tavrel::ScanClient complete(options(1));
    EXPECT_EQ(media.metadata_json, scan_one(complete, MEDIA_FILE).metadata_json);

    const std::string pdf = dir.path("three.pdf");
    pdf_fixture::write_with_qt(pdf, 3);
    const tavrel::ScanResult document = scan_one(scans, pdf);
    EXPECT_TRUE(document.failure.empty()) << document.failure;
    EXPECT_EQ(members(document.integrity_json).at("Scan:ErrorMessage"), pdf_failure);
    EXPECT_EQ(members(document.metadata_json).at("ParserError:PDF"), pdf_failure);

    // An image's header needs Qt's reader; its preview falls through to the
    // hex dump.
    const tavrel::ScanResult image = scan_one(scans, write_picture(dir));
    EXPECT_TRUE(image.failure.empty()) << image.failure;
    EXPECT_EQ(members(image.integrity_json).at("Scan:ErrorMessage"), image_failure);
    EXPECT_EQ(members(image.metadata_json).at("ParserError:Image"), image_failure);
    EXPECT_EQ(members(image.preview_json).at("page"), "hex");

    const tavrel::ScanResult letter = scan_one(scans, write_document(dir));
    EXPECT_TRUE(letter.failure.empty()) << letter.failure;
    EXPECT_EQ(members(letter.integrity_json).at("Scan:ErrorMessage"), zip_failure);
    EXPECT_EQ(members(letter.metadata_json).at("ParserError:DOCX"), zip_failure);
    // The worker lives on and reads the next file.
    EXPECT_TRUE(scan_one(scans, dir.write("notes.txt", "text\n")).failure.empty());
}
