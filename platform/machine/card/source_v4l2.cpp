// source_v4l2.cpp: a camera through libv4l2, asked for RGB24 at the input frame's size; libv4l2 converts
// whatever the camera delivers and the picture is scaled to the input frame if the camera chose another
// size. Frames are read on a thread of their own. convert_camera_frame is the same conversion for frames
// recorded from a camera (libv4lconvert), which tests use where there is no camera.
#include "machine/card/source_v4l2.h"
#include "machine/card/source_kinds.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libv4l-plugin.h>
#include <libv4l2.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace machine::card {

namespace {

constexpr int kRetryMicroseconds = 5000;

// The converter asks its device what it is; for recorded frames there is none, so this answers as a
// plain capture device and refuses everything else.
int recorded_frames_ioctl(void*, int, unsigned long request, void* arg) {
    if (request != VIDIOC_QUERYCAP) {
        errno = EINVAL;
        return -1;
    }
    auto* capability = static_cast<v4l2_capability*>(arg);
    std::memset(capability, 0, sizeof *capability);
    std::strcpy(reinterpret_cast<char*>(capability->driver), "recorded");
    capability->capabilities = capability->device_caps = V4L2_CAP_VIDEO_CAPTURE;
    return 0;
}

class V4l2Source final : public LiveSource {
  public:
    explicit V4l2Source(const std::string& device) : device_(device) {
        fd_ = v4l2_open(device.c_str(), O_RDWR | O_NONBLOCK);
        if (fd_ < 0) {
            fail("cannot open " + device + ": " + std::strerror(errno));
            return;
        }
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = kInputWidth;
        format.fmt.pix.height = kInputHeight;
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (v4l2_ioctl(fd_, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24) {
            fail(device + " gives no RGB picture");
            return;
        }
        width_ = static_cast<int>(format.fmt.pix.width);
        height_ = static_cast<int>(format.fmt.pix.height);
        pitch_ = format.fmt.pix.bytesperline ? format.fmt.pix.bytesperline : static_cast<size_t>(width_) * 3;
        v4l2_streamparm rate{};
        rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (v4l2_ioctl(fd_, VIDIOC_G_PARM, &rate) == 0 && rate.parm.capture.timeperframe.numerator > 0 &&
            rate.parm.capture.timeperframe.denominator > 0)
            fps_ = static_cast<double>(rate.parm.capture.timeperframe.denominator) /
                   rate.parm.capture.timeperframe.numerator;
        reader = std::thread([this] { read_frames(); });
    }
    ~V4l2Source() override {
        stop();
        if (fd_ >= 0) v4l2_close(fd_);
    }
    double frames_per_second() const override { return fps_; }

  private:
    void read_frames() {
        std::vector<uint8_t> buffer(pitch_ * static_cast<size_t>(height_));
        while (!stopping) {
            const ssize_t n = v4l2_read(fd_, buffer.data(), buffer.size());
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                usleep(kRetryMicroseconds);
                continue;
            }
            if (n < static_cast<ssize_t>(buffer.size())) {
                fail(device_ + (n < 0 ? std::string(": ") + std::strerror(errno) : " gave a short frame"));
                return;
            }
            publish(buffer.data(), width_, height_, pitch_);
        }
    }

    std::string device_;
    int fd_ = -1;
    int width_ = 0, height_ = 0;
    size_t pitch_ = 0;
    double fps_ = kDefaultFramesPerSecond; // the camera's own rate when it tells
};

} // namespace

std::unique_ptr<FrameSource> make_v4l2_source(const std::string& device) {
    return std::make_unique<V4l2Source>(device);
}

bool convert_camera_frame(uint32_t pixel_format, int width, int height, const uint8_t* data, size_t size,
                          Frame& out) {
    libv4l_dev_ops no_device{};
    no_device.ioctl = recorded_frames_ioctl;
    v4lconvert_data* converter = v4lconvert_create_with_dev_ops(-1, nullptr, &no_device);
    if (!converter) return false;
    v4l2_format from{}, to{};
    from.type = to.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    from.fmt.pix.width = to.fmt.pix.width = static_cast<uint32_t>(width);
    from.fmt.pix.height = to.fmt.pix.height = static_cast<uint32_t>(height);
    from.fmt.pix.pixelformat = pixel_format;
    from.fmt.pix.field = to.fmt.pix.field = V4L2_FIELD_NONE;
    from.fmt.pix.sizeimage = static_cast<uint32_t>(size);
    from.fmt.pix.bytesperline = height > 0 ? static_cast<uint32_t>(size / static_cast<size_t>(height)) : 0;
    to.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    to.fmt.pix.bytesperline = static_cast<uint32_t>(width) * 3;
    to.fmt.pix.sizeimage = to.fmt.pix.bytesperline * static_cast<uint32_t>(height);
    std::vector<uint8_t> rgb(to.fmt.pix.sizeimage);
    const int n = v4lconvert_convert(converter, &from, &to, const_cast<uint8_t*>(data),
                                     static_cast<int>(size), rgb.data(), static_cast<int>(rgb.size()));
    v4lconvert_destroy(converter);
    if (n != static_cast<int>(rgb.size())) return false;
    scale_to_input(rgb.data(), width, height, static_cast<size_t>(width) * 3, out);
    return true;
}

} // namespace machine::card
