// zem-host with the simulated controller: a frame the plug-in sends through
// libusb comes out as a PNG, and with --raw as the bytes received.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Push2_Frame.h"
#include "Png_Image.h"
#include "Raw_Frame_Writer.h"
#include "Tool_Run.h"

namespace {

// The script makes a zemtest plug-in send one frame whose pixel bytes are all 255; with --sim and
// --raw, the host writes both a PNG and the raw bytes into frames.
TEST(Zem_Host_Sim, FrameSentThroughLibusbIsWrittenAsPngAndRaw) {
    Tool_Run run;
    const std::string frames = run.dir() + "/frames";
    EXPECT_EQ(0, run.run_script("new t zemtest\n"
                                "t usb_frame 255\n",
                                {"--virtual", "--sim", frames, "--raw"}))
        << run.out << run.err;
    const std::vector<std::string> lines = run.lines();
    ASSERT_LE(3u, lines.size()) << run.out;
    // The third output line reports the plug-in's output 0.
    EXPECT_EQ("[t] out 0: usb_frame 1", lines[2]);
    EXPECT_NE(std::string::npos, run.err.find("zem-host: 1 frames written to " + frames)) << run.err;

    Png_Image picture;
    std::string error;
    ASSERT_TRUE(picture.read(frames + "/frame-000001.png", &error)) << error;
    ASSERT_EQ(Push2_Frame::WIDTH, picture.width());
    ASSERT_EQ(Push2_Frame::HEIGHT, picture.height());
    // The last four RGBA bytes are the bottom-right pixel; all-0xFF bytes should decode to opaque
    // white.
    const uint8_t* last = &picture.rgba()[picture.rgba().size() - 4];
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), std::vector<uint8_t>(last, last + 4));

    std::ifstream raw_file(frames + "/" + Raw_Frame_Writer::file_name(1), std::ios::binary);
    const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(raw_file)), std::istreambuf_iterator<char>());
    // The raw file holds exactly one header and one pixel block.
    ASSERT_EQ(Push2_Frame::HEADER_BYTES + Push2_Frame::BLOCK_BYTES, raw.size());
    EXPECT_EQ(std::vector<uint8_t>(Push2_Frame::HEADER, Push2_Frame::HEADER + Push2_Frame::HEADER_BYTES),
              std::vector<uint8_t>(raw.begin(), raw.begin() + Push2_Frame::HEADER_BYTES));
    // 0xFF pixel bytes masked with E7 F3 E7 FF.
    EXPECT_EQ((std::vector<uint8_t>{0x18, 0x0C, 0x18, 0x00}),
              std::vector<uint8_t>(raw.begin() + 16, raw.begin() + 20));
    // Only one frame was sent, so there is no second raw file.
    EXPECT_FALSE(std::filesystem::exists(frames + "/" + Raw_Frame_Writer::file_name(2)));
}

// Two frames are sent without --raw, so the directory should hold exactly two PNGs.
TEST(Zem_Host_Sim, WithoutRawOnlyPngsAreWritten) {
    Tool_Run run;
    const std::string frames = run.dir() + "/frames";
    EXPECT_EQ(0, run.run_script("new t zemtest\nt usb_frame 0\nt usb_frame 255\n", {"--sim", frames}))
        << run.out << run.err;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(frames)) files.push_back(entry.path().filename());
    // directory_iterator order is unspecified, so the list is sorted before it is compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"frame-000001.png", "frame-000002.png"}), files);
}

}  // namespace
