/*
 * Keeps one secret in the desktop's Secret Service through libsecret's blocking calls. Storing,
 * reading and forgetting name the same schema, service and account, so what one call writes is
 * what the next finds or removes. The class holds no state between calls, so opening first is a
 * check that the service answers and not a step the others build on. A GError from any of them
 * goes through one helper that turns it into the returned error and frees it.
 */
#include <libsecret/secret.h>

#include "app/platform/keychain.hpp"

namespace vl {
namespace {

// Items are matched on service and account only, so the item is found again whatever stored it
// under those names (for instance `secret-tool store service ... account ...`).
const SecretSchema* token_schema() {
    // Static because the caller gets its address. The entry with the null name ends the attribute
    // list.
    static const SecretSchema schema = {"example.veskaroth.launcher.Token",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

const std::string kService(kKeychainService);
const std::string kAccount(kKeychainAccount);

// GLib's messages name the failing D-Bus call or service, never the secret.
Error keychain_error(GError* error, std::string_view what) {
    // Takes over `error`: the text is copied before the free. A null error still gives a message,
    // such as "keychain read failed: unknown failure".
    std::string text = error && error->message ? error->message : "unknown failure";
    if (error) g_error_free(error);
    return Error::message(std::string(what) + ": " + text);
}

class SecretServiceKeychain final : public Keychain {
public:
    Result<void> open() override {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (!service) return fail(keychain_error(error, "keychain unavailable"));
        g_object_unref(service);
        return {};
    }

    Result<void> store(std::string_view secret) override {
        // The length is passed along because a string_view need not end in a NUL.
        SecretValue* value =
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        GError* error = nullptr;
        const gboolean ok = secret_password_store_binary_sync(
            token_schema(), SECRET_COLLECTION_DEFAULT, kService.c_str(), value, nullptr, &error, "service",
            kService.c_str(), "account", kAccount.c_str(), nullptr);
        // Released before the result is looked at, so success and failure both drop it.
        secret_value_unref(value);
        if (!ok) return fail(keychain_error(error, "keychain store failed"));
        return {};
    }

    Result<std::optional<std::string>> read() override {
        GError* error = nullptr;
        SecretValue* value =
            secret_password_lookup_binary_sync(token_schema(), nullptr, &error, "service", kService.c_str(),
                                               "account", kAccount.c_str(), nullptr);
        if (error) return fail(keychain_error(error, "keychain read failed"));
        // Null without an error means that no item matches: an empty optional, not a failure.
        if (!value) return std::optional<std::string>();
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        // The bytes belong to `value`, so they are copied out before it is released.
        std::optional<std::string> secret(std::in_place, bytes, length);
        secret_value_unref(value);
        return secret;
    }

    Result<void> forget() override {
        GError* error = nullptr;
        secret_password_clear_sync(token_schema(), nullptr, &error, "service", kService.c_str(), "account",
                                   kAccount.c_str(), nullptr);
        // The call's own result is also false when there was nothing to remove, so only the error
        // counts and forgetting an absent secret succeeds.
        if (error) return fail(keychain_error(error, "keychain delete failed"));
        return {};
    }
};

} // namespace

std::unique_ptr<Keychain> make_system_keychain() { return std::make_unique<SecretServiceKeychain>(); }

} // namespace vl
