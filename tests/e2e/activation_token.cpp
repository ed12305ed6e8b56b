// Prints a Wayland activation token, as a launcher gets one for the program it starts: the
// end-to-end tests hand it to quillet in XDG_ACTIVATION_TOKEN. No Debian package ships the
// protocol's XML, so its two interfaces are written out here as wayland-scanner would.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Declared ahead because the tables form a circle: `types` points to this interface, whose
// requests point back into `types`.
extern const wl_interface tokenInterface;

// One entry per argument, null where the argument has no interface to name. A message points at
// its first entry: "uo" of set_serial starts at 4, null for the uint and wl_seat for the object.
const wl_interface* types[] = {
    nullptr,
    &tokenInterface, // get_activation_token: new_id
    nullptr,
    &wl_surface_interface, // activate: string, object
    nullptr,
    &wl_seat_interface,    // set_serial: uint, object
    &wl_surface_interface, // set_surface: object
};

// A request's position is its opcode on the wire, so the order must stay.
const wl_message activationRequests[] = {
    {"destroy", "", types + 0},
    {"get_activation_token", "n", types + 1},
    {"activate", "so", types + 2},
};
const wl_interface activationInterface = {"xdg_activation_v1", 1, 3,
                                          activationRequests,  0, nullptr};

const wl_message tokenRequests[] = {
    {"set_serial", "uo", types + 4}, {"set_app_id", "s", types + 0},
    {"set_surface", "o", types + 6}, {"commit", "", types + 0},
    {"destroy", "", types + 0},
};
const wl_message tokenEvents[] = {{"done", "s", types + 0}};
const wl_interface tokenInterface = {
    "xdg_activation_token_v1", 1, 5, tokenRequests, 1, tokenEvents};
// Indexes into activationRequests and tokenRequests; they must follow those tables.
constexpr uint32_t kGetActivationToken = 1;
constexpr uint32_t kCommit = 3;

wl_proxy* activation = nullptr;
std::string token;

// Runs for each global the compositor announces; `activation` stays null when none matches. It
// binds version 1, the one the tables describe.
void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, activationInterface.name) == 0) {
        activation =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &activationInterface, 1));
    }
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {Global, GlobalRemove};

// libwayland reads a listener as an array of function pointers indexed by event, so the members
// must follow the order of tokenEvents.
struct TokenListener {
    void (*done)(void*, wl_proxy*, const char*);
};
// Copies the text, because the event's string does not outlive the callback.
const TokenListener tokenListener = {[](void*, wl_proxy*, const char* value) { token = value; }};

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "activation_token: no Wayland display\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, nullptr);
    // Waits until the compositor has answered the registry request, so that Global has seen the
    // announced globals before the check below.
    wl_display_roundtrip(display);
    if (!activation) {
        std::fprintf(stderr, "activation_token: the compositor has no xdg_activation_v1\n");
        return 1;
    }
    // The null stands in for the new_id argument, which libwayland fills with the proxy it
    // creates.
    wl_proxy* request =
        wl_proxy_marshal_constructor(activation, kGetActivationToken, &tokenInterface, nullptr);
    wl_proxy_add_listener(
        request, reinterpret_cast<void (**)(void)>(const_cast<TokenListener*>(&tokenListener)),
        nullptr);
    wl_proxy_marshal(request, kCommit);
    // The token may arrive after the first round trip, so this repeats until it is there or the
    // connection fails.
    while (token.empty() && wl_display_roundtrip(display) >= 0) {
    }
    if (token.empty()) {
        return 1;
    }
    // Standard output carries only the token; messages go to standard error.
    std::printf("%s\n", token.c_str());
    wl_display_disconnect(display);
    return 0;
}
