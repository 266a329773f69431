// /storage/v1: buckets and objects. Object bytes live in files under the data directory named
// by server-made ids; keys and bucket names only ever reach the database as bound values.
#pragma once
#include <string>
#include <string_view>

#include "http/api.hpp"
#include "server_context.hpp"

namespace kelvora::storage {

// Empty when `key` is an acceptable object key, else why not.
std::string key_problem(std::string_view key);

// Writes one object (the key already checked, the caller already allowed) and returns its id.
// The bytes go to a new file first; the row points at it only once the file is complete.
std::string store_object(ServerContext& ctx, const std::string& bucket_id, const std::string& key,
                         const std::string& bytes, const std::string& content_type,
                         const std::string& cache_control, const std::string& owner_id,
                         bool upsert);

http::ApiResponse handle_storage(const http::ApiRequest& req, ServerContext& ctx);

}  // namespace kelvora::storage
