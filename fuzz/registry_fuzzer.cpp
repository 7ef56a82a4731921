// Bytes -> the HKCU.reg parser, then the one look-up start-up makes.
#include "platform/errors.h"
#include "platform/registry_store.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ombrel;
    const RegistryStore store =
        RegistryStore::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    store.hasKey(kShellFoldersKey);
    try {
        store.readText(kShellFoldersKey, kMyPicturesValue);
    } catch (const ERegistryException&) {
        // a value that is not text
    }
    return 0;
}
