// Splits the X server's one screen into monitors side by side, as a desktop with two monitors has
// them (the window manager and the toolkit read the server's monitor list): the first one given is
// the primary and takes the server's output.
// Usage: qv_split_monitors WxH+X+Y [WxH+X+Y ...]   (DISPLAY names the server)
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_extension_t randr = {"RANDR", 0};

enum : uint8_t { kQueryVersion = 0, kGetScreenResourcesCurrent = 25, kGetMonitors = 42, kSetMonitor = 43 };

struct Monitor {
    int x = 0, y = 0, width = 0, height = 0;
};

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "qv_split_monitors: %s\n", why.c_str());
    std::exit(1);
}

// Sends one request of the extension (its words after the two header bytes and the length) and
// waits for its reply (a request without one: for its check).
std::vector<uint8_t> request(xcb_connection_t* c, uint8_t minor, std::vector<uint32_t> words, bool hasReply)
{
    words.insert(words.begin(), 0); // header: filled in by xcb (major opcode, length); minor below
    reinterpret_cast<uint8_t*>(words.data())[1] = minor;
    iovec parts[3] = {};
    parts[2].iov_base = words.data();
    parts[2].iov_len = words.size() * 4;
    const xcb_protocol_request_t req = {1, &randr, minor, uint8_t(hasReply ? 0 : 1)};
    const unsigned seq = xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &req);
    xcb_generic_error_t* error = nullptr;
    if (!hasReply) {
        error = xcb_request_check(c, xcb_void_cookie_t{seq});
        if (error)
            fail("request " + std::to_string(minor) + " failed with error " + std::to_string(error->error_code));
        return {};
    }
    void* reply = xcb_wait_for_reply(c, seq, &error);
    if (!reply)
        fail("request " + std::to_string(minor) + " has no reply");
    const auto* head = static_cast<const xcb_generic_reply_t*>(reply);
    std::vector<uint8_t> out(static_cast<const uint8_t*>(reply),
                             static_cast<const uint8_t*>(reply) + 32 + size_t(head->length) * 4);
    std::free(reply);
    return out;
}

uint16_t u16(const std::vector<uint8_t>& r, size_t at) { return uint16_t(r[at] | r[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& r, size_t at) { return uint32_t(u16(r, at) | u16(r, at + 2) << 16); }

uint32_t atom(xcb_connection_t* c, const std::string& name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    if (!r)
        fail("cannot name monitor " + name);
    const uint32_t a = r->atom;
    std::free(r);
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Monitor> monitors;
    for (int i = 1; i < argc; ++i) {
        Monitor m;
        if (std::sscanf(argv[i], "%dx%d+%d+%d", &m.width, &m.height, &m.x, &m.y) != 4 || m.width <= 0 || m.height <= 0)
            fail(std::string("not a monitor (WxH+X+Y): ") + argv[i]);
        monitors.push_back(m);
    }
    if (monitors.empty())
        fail("usage: qv_split_monitors WxH+X+Y [WxH+X+Y ...]");
    int screenNo = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNo);
    if (xcb_connection_has_error(c))
        fail("cannot open the display");
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &randr);
    if (!ext || !ext->present)
        fail("the X server has no RandR");
    const uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::vector<uint8_t> version = request(c, kQueryVersion, {1, 6}, true);
    if (u32(version, 8) < 1 || (u32(version, 8) == 1 && u32(version, 12) < 5))
        fail("the X server's RandR has no monitors (before 1.5)");
    // The server's output: the primary monitor takes it, so that it makes no monitor of its own.
    const std::vector<uint8_t> res = request(c, kGetScreenResourcesCurrent, {root}, true);
    const uint16_t crtcs = u16(res, 16), outputs = u16(res, 18);
    std::vector<uint32_t> output;
    if (outputs > 0)
        output.push_back(u32(res, 32 + 4 * size_t(crtcs)));
    for (size_t i = 0; i < monitors.size(); ++i) {
        const Monitor& m = monitors[i];
        const std::vector<uint32_t>& outs = i == 0 ? output : std::vector<uint32_t>{};
        // A monitor of 96 dots an inch.
        std::vector<uint32_t> words = {root,
                                       atom(c, "QV-" + std::to_string(i + 1)),
                                       uint32_t(i == 0 ? 1 : 0) | uint32_t(outs.size()) << 16,
                                       uint32_t(uint16_t(m.x)) | uint32_t(uint16_t(m.y)) << 16,
                                       uint32_t(m.width) | uint32_t(m.height) << 16,
                                       uint32_t(m.width * 254 / 960),
                                       uint32_t(m.height * 254 / 960)};
        words.insert(words.end(), outs.begin(), outs.end());
        request(c, kSetMonitor, words, false);
    }
    const std::vector<uint8_t> list = request(c, kGetMonitors, {root, 0}, true);
    if (u32(list, 12) != monitors.size())
        fail("the server lists " + std::to_string(u32(list, 12)) + " monitors, not " + std::to_string(monitors.size()));
    xcb_disconnect(c);
    return 0;
}
