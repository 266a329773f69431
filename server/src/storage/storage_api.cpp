// Storage handlers. Access: public buckets are read by anyone; business buckets keep each
// business's objects under its id and only its members read and write there; buckets marked
// service_writes (the desktop releases) are written only with the service key.
#include "storage/storage_api.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "access/caller.hpp"

namespace kelvora::storage {
namespace {

using http::ApiError;
using http::ApiRequest;
using http::ApiResponse;
using nlohmann::json;
namespace fs = std::filesystem;

// Builds the error body in the shape storage clients read; statusCode goes out as a string, so 404
// is sent as "404", beside the numeric HTTP status.
ApiError storage_error(int status, const std::string& error, const std::string& message) {
  return ApiError(
      status, json{{"statusCode", std::to_string(status)}, {"error", error}, {"message", message}});
}

// Any non-string value, including a database null or an integer, reads as an empty string, so
// callers treat missing text and NULL alike.
std::string text(const db::Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}
// Only a nonzero integer counts as true; null, text or zero give false. Boolean bucket flags are
// stored as 0 or 1, as create_bucket writes them.
bool truthy(const db::Value& v) {
  auto* n = std::get_if<std::int64_t>(&v);
  return n && *n != 0;
}

// One storage_buckets row in memory; access rules read the three flags, and upload enforces
// size_limit and allowed_types.
struct Bucket {
  std::string id;
  bool is_public = false, business_scoped = false, service_writes = false;
  std::optional<std::int64_t> size_limit;
  json allowed_types;  // null or a list of MIME types ("image/*" allowed)
  std::string created_at, updated_at;
};

// Column order here fixes the indexes bucket_from reads, so the two must change together.
constexpr const char* kBucketColumns =
    "id, public, business_scoped, service_writes, file_size_limit, allowed_mime_types, "
    "created_at, updated_at";

// Expects a row selected with kBucketColumns, in that order.
Bucket bucket_from(const std::vector<db::Value>& r) {
  Bucket b;
  b.id = text(r[0]);
  b.is_public = truthy(r[1]);
  b.business_scoped = truthy(r[2]);
  b.service_writes = truthy(r[3]);
  if (auto* n = std::get_if<std::int64_t>(&r[4])) b.size_limit = *n;
  // Parsing is told not to throw, so bad or empty text yields a discarded value, which the next
  // line turns into null; null means no type limit.
  b.allowed_types = json::parse(text(r[5]), nullptr, false);
  if (!b.allowed_types.is_array()) b.allowed_types = nullptr;
  b.created_at = text(r[6]);
  b.updated_at = text(r[7]);
  return b;
}

// Both id and name carry the bucket id, since buckets have no separate display name.
json bucket_json(const Bucket& b) {
  return json{{"id", b.id},
              {"name", b.id},
              {"owner", ""},
              {"public", b.is_public},
              {"file_size_limit", b.size_limit ? json(*b.size_limit) : json(nullptr)},
              {"allowed_mime_types", b.allowed_types},
              {"created_at", b.created_at},
              {"updated_at", b.updated_at}};
}

// The 404 is thrown after read() returns, so the read callback never throws for a missing bucket.
Bucket load_bucket(ServerContext& ctx, const std::string& id) {
  std::optional<Bucket> b;
  ctx.db->read([&](db::Connection& c) {
    auto rs = c.query(
        std::string("SELECT ") + kBucketColumns + " FROM storage_buckets WHERE id = ?", {id});
    if (!rs.rows.empty()) b = bucket_from(rs.rows[0]);
  });
  if (!b) throw storage_error(404, "Bucket not found", "Bucket not found");
  return *b;
}

// The business id is the part before the first slash: "b42/logo.png" gives "b42"; a key with no
// slash is returned whole.
std::string first_segment(const std::string& key) {
  return key.substr(0, key.find('/'));
}

// Public buckets and the service role read anything; otherwise only an authenticated member of the
// key's business reads, and only in a business-scoped bucket.
bool may_read(const Bucket& b, const std::string& key, const access::Caller& caller) {
  if (b.is_public || caller.role == access::Role::service) return true;
  return b.business_scoped && caller.role == access::Role::authenticated &&
         caller.member_of(first_segment(key));
}

// Bucket publicity plays no part: a public bucket that is not business-scoped is writable only by
// the service role, as is any service_writes bucket.
bool may_write(const Bucket& b, const std::string& key, const access::Caller& caller) {
  if (caller.role == access::Role::service) return true;
  if (b.service_writes || !b.business_scoped) return false;
  return caller.role == access::Role::authenticated && caller.member_of(first_segment(key)) &&
         !caller.read_only(first_segment(key));
}

// Turns key_problem's reason into a 400 so every handler rejects the same keys with the same
// message.
void check_key(const std::string& key) {
  std::string why = key_problem(key);
  if (!why.empty()) throw storage_error(400, "InvalidKey", "Invalid key: " + why);
}

// Every object's bytes sit flat in this one directory, named by file id, never by key.
fs::path storage_dir(ServerContext& ctx) {
  return fs::path(ctx.data_dir) / "storage";
}

// File ids are made here and only here: 32 hex digits, never derived from a request.
std::string new_file_id() {
  // 16 random bytes become 32 hex digits; hex has room for those plus the terminating NUL that
  // sodium_bin2hex writes.
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, b, sizeof b);
  return hex;
}

void write_file(const fs::path& p, std::string_view bytes) {
  // O_EXCL makes creation fail instead of overwriting if the name already exists, and 0600 keeps
  // the file private to the server's user.
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) throw std::runtime_error("cannot create a storage file");
  size_t off = 0;
  // write may store fewer bytes than asked, so the loop resumes at off until all are written; a
  // zero or negative result removes the partial file.
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n <= 0) {
      ::close(fd);
      ::unlink(p.c_str());
      throw std::runtime_error("cannot write a storage file");
    }
    off += static_cast<size_t>(n);
  }
  // fsync before the database row points at the file, so a committed row does not refer to bytes
  // still only in cache; a failed fsync or close also removes the file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(p.c_str());
    throw std::runtime_error("cannot write a storage file");
  }
}

std::string read_file(const fs::path& p) {
  // A missing file surfaces as the same 404 as a missing object row.
  std::ifstream in(p, std::ios::binary);
  if (!in) throw storage_error(404, "not_found", "Object not found");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Bytes, type and cache setting of one upload, filled from either a raw body or a multipart form.
struct Upload {
  std::string bytes, content_type, cache_control;
};

// Finds name= in a header and returns its value: boundary="abc" gives abc, and an unquoted value
// stops at ';', space or tab. A quoted value with no closing quote runs to the end.
std::string header_param(const std::string& header, const std::string& name) {
  auto pos = header.find(name + "=");
  if (pos == std::string::npos) return {};
  std::string v = header.substr(pos + name.size() + 1);
  if (!v.empty() && v[0] == '"') {
    auto end = v.find('"', 1);
    return v.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return v.substr(0, v.find_first_of("; \t"));
}

// The browser form of an upload: a multipart form with the file and a "cacheControl" field.
Upload from_form(const std::string& body, const std::string& content_type) {
  // The boundary comes from the request Content-Type, e.g. multipart/form-data; boundary=XYZ, and
  // each part then starts with --XYZ.
  std::string boundary = header_param(content_type, "boundary");
  if (boundary.empty())
    throw storage_error(400, "InvalidRequest", "Multipart body has no boundary");
  std::string delim = "--" + boundary;
  Upload up;
  bool found = false;
  size_t pos = body.find(delim);
  while (pos != std::string::npos) {
    pos += delim.size();
    // A delimiter followed by "--" is the closing one, so parsing stops there.
    if (body.compare(pos, 2, "--") == 0) break;
    if (body.compare(pos, 2, "\r\n") == 0) pos += 2;
    // Part headers end at the first blank line; the content runs up to the CRLF that precedes the
    // next delimiter, so that CRLF is not part of the file.
    size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string::npos) break;
    std::string head = body.substr(pos, head_end - pos);
    size_t next = body.find("\r\n" + delim, head_end + 4);
    if (next == std::string::npos) break;
    std::string content = body.substr(head_end + 4, next - head_end - 4);
    std::string lower = head;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string name = header_param(head, "name");
    // A part is taken as the file if its headers carry filename=, or if it is the first part
    // without a name; a later file part replaces an earlier one.
    if (lower.find("filename=") != std::string::npos || (name.empty() && !found)) {
      up.bytes = std::move(content);
      auto ct = lower.find("content-type:");
      if (ct != std::string::npos) {
        // lower and head have equal length, so the offset found in lower is used on head to keep
        // the original case of the type; 13 is the length of "content-type:".
        std::string v = head.substr(ct + 13, head.find("\r\n", ct) - ct - 13);
        v.erase(0, v.find_first_not_of(' '));
        up.content_type = v;
      }
      found = true;
    } else if (name == "cacheControl") {
      up.cache_control = content;
    }
    // next points at the CRLF before the delimiter; skipping 2 puts pos on the delimiter, which
    // the loop head then steps over.
    pos = next + 2;
  }
  // A form whose parts are all named non-file fields is refused rather than stored empty.
  if (!found) throw storage_error(400, "InvalidRequest", "Multipart body carries no file");
  return up;
}

bool type_allowed(const json& allowed, const std::string& type) {
  if (!allowed.is_array() || allowed.empty()) return true;
  std::string base = type.substr(0, type.find(';'));
  for (auto& a : allowed) {
    if (!a.is_string()) continue;
    std::string t = a.get<std::string>();
    if (t == base) return true;
    if (t.size() > 2 && t.compare(t.size() - 2, 2, "/*") == 0 &&
        base.compare(0, t.size() - 1, t, 0, t.size() - 1) == 0)
      return true;
  }
  return false;
}

}  // namespace

// Writes the bytes to a fresh file first, then points the row at it inside one write transaction;
// on any failure there the new file is removed and the error rethrown, so no row refers to missing
// bytes.
std::string store_object(ServerContext& ctx, const std::string& bucket_id, const std::string& key,
                         const std::string& bytes, const std::string& content_type,
                         const std::string& cache_control, const std::string& owner_id,
                         bool upsert) {
  fs::create_directories(storage_dir(ctx));
  ::chmod(storage_dir(ctx).c_str(), 0700);
  std::string file_id = new_file_id();
  fs::path file = storage_dir(ctx) / file_id;
  write_file(file, bytes);
  std::string id, old_file;
  try {
    ctx.db->write([&](db::Connection& c) {
      auto rs = c.query("SELECT id, file_id FROM storage_objects WHERE bucket_id = ? AND name = ?",
                        {bucket_id, key});
      // A caller without a user id stores a NULL owner rather than an empty string.
      db::Value owner = owner_id.empty() ? db::Value(nullptr) : db::Value(owner_id);
      if (!rs.rows.empty()) {
        // Throwing inside write() abandons the transaction; the catch below then removes the file
        // just written.
        if (!upsert) throw storage_error(409, "Duplicate", "The resource already exists");
        id = text(rs.rows[0][0]);
        old_file = text(rs.rows[0][1]);
        c.exec(
            "UPDATE storage_objects SET file_id = ?, content_type = ?, cache_control = ?, size = ?,"
            " owner = ?, updated_at = now() WHERE id = ?",
            {file_id, content_type, cache_control, static_cast<std::int64_t>(bytes.size()), owner,
             id});
      } else {
        id = text(c.query("INSERT INTO storage_objects (bucket_id, name, file_id, owner, "
                          "content_type, cache_control, size) VALUES (?, ?, ?, ?, ?, ?, ?) "
                          "RETURNING id",
                          {bucket_id, key, file_id, owner, content_type, cache_control,
                           static_cast<std::int64_t>(bytes.size())})
                      .rows[0][0]);
      }
    });
  } catch (...) {
    ::unlink(file.c_str());
    throw;
  }
  // The replaced file is removed only after the transaction succeeded, so a failed update still
  // leaves the old bytes in place.
  if (!old_file.empty()) ::unlink((storage_dir(ctx) / old_file).c_str());
  return id;
}

namespace {

// Order of checks: key syntax, bucket existence, write permission, then body parsing, size and
// type, so a caller without access learns nothing about the body rules.
ApiResponse upload(const ApiRequest& req, ServerContext& ctx, const access::Caller& caller,
                   const std::string& bucket_id, const std::string& key, bool upsert) {
  check_key(key);
  Bucket b = load_bucket(ctx, bucket_id);
  if (!may_write(b, key, caller))
    throw storage_error(403, "Unauthorized", "Not allowed to write here");
  std::string ct = req.header("content-type");
  Upload up;
  // A multipart body is the browser form; any other body is the raw file, with type and cache
  // taken from the request headers.
  if (ct.rfind("multipart/form-data", 0) == 0) {
    up = from_form(req.body, ct);
  } else {
    up.bytes = req.body;
    up.content_type = ct;
    up.cache_control = req.header("cache-control");
  }
  if (up.content_type.empty()) up.content_type = "application/octet-stream";
  // Cache control is stored as the bare number: "max-age=3600" is kept as "3600", which download
  // and object_json turn back into max-age.
  if (up.cache_control.rfind("max-age=", 0) == 0) up.cache_control = up.cache_control.substr(8);
  // Size is checked on the decoded file bytes, not on the whole form body.
  if (b.size_limit && static_cast<std::int64_t>(up.bytes.size()) > *b.size_limit)
    throw storage_error(413, "Payload too large", "The object exceeded the maximum allowed size");
  if (!type_allowed(b.allowed_types, up.content_type))
    throw storage_error(415, "invalid_mime_type",
                        "mime type " + up.content_type + " is not supported");

  std::string id = store_object(ctx, bucket_id, key, up.bytes, up.content_type, up.cache_control,
                                caller.user_id, upsert);
  // Key in the reply is "<bucket>/<key>", e.g. "avatars/b42/logo.png".
  return ApiResponse::json_body(200, json{{"Id", id}, {"Key", bucket_id + "/" + key}});
}

// public_path checks only that the bucket is public and ignores the caller; the other path applies
// may_read.
ApiResponse download(ServerContext& ctx, const access::Caller& caller, const std::string& bucket_id,
                     const std::string& key, bool public_path) {
  check_key(key);
  Bucket b = load_bucket(ctx, bucket_id);
  // Objects a caller may not read look like objects that do not exist.
  if (public_path ? !b.is_public : !may_read(b, key, caller))
    throw storage_error(404, "not_found", "Object not found");
  std::string file_id, type, cache;
  ctx.db->read([&](db::Connection& c) {
    auto rs = c.query(
        "SELECT file_id, content_type, cache_control FROM storage_objects WHERE bucket_id = ? AND "
        "name = ?",
        {bucket_id, key});
    // Throwing inside the read callback ends it, and the same 404 follows as for a forbidden or
    // missing object.
    if (rs.rows.empty()) throw storage_error(404, "not_found", "Object not found");
    file_id = text(rs.rows[0][0]);
    type = text(rs.rows[0][1]);
    cache = text(rs.rows[0][2]);
  });
  ApiResponse r;
  r.status = 200;
  r.body = read_file(storage_dir(ctx) / file_id);
  r.headers.emplace_back("Content-Type", type);
  // Only an all-digit stored value becomes max-age; anything else, including an empty value, is
  // sent as no-cache.
  bool digits = !cache.empty() && std::all_of(cache.begin(), cache.end(), ::isdigit);
  r.headers.emplace_back("Cache-Control", digits ? "max-age=" + cache : "no-cache");
  // nosniff makes browsers keep the stored Content-Type instead of guessing from the bytes.
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

// Size falls back to 0 when the column is not an integer; last_accessed_at and lastModified both
// repeat updated_at.
json object_json(const std::vector<db::Value>& r, const std::string& name) {
  // r: id, name, content_type, cache_control, size, created_at, updated_at
  std::int64_t size = std::get_if<std::int64_t>(&r[4]) ? std::get<std::int64_t>(r[4]) : 0;
  return json{{"name", name},
              {"id", text(r[0])},
              {"updated_at", text(r[6])},
              {"created_at", text(r[5])},
              {"last_accessed_at", text(r[6])},
              {"metadata",
               {{"size", size},
                {"mimetype", text(r[2])},
                {"cacheControl", "max-age=" + text(r[3])},
                {"lastModified", text(r[6])},
                {"contentLength", size},
                {"httpStatusCode", 200}}}};
}

// A refused listing returns 200 with an empty array instead of an error, so a caller cannot tell a
// forbidden bucket from an empty one.
ApiResponse list(const ApiRequest& req, ServerContext& ctx, const access::Caller& caller,
                 const std::string& bucket_id) {
  // An empty body is treated as {}, so every option takes its default.
  auto body = http::parse_request_json(req.body.empty() ? std::string("{}") : req.body);
  if (body.is_discarded() || !body.is_object())
    throw storage_error(400, "InvalidRequest", "Could not parse request body as JSON");
  // Fields of the wrong type count as absent rather than failing the request.
  auto str = [&](const char* k) {
    return body.contains(k) && body[k].is_string() ? body[k].get<std::string>() : std::string();
  };
  auto num = [&](const char* k, long long d) {
    return body.contains(k) && body[k].is_number() ? body[k].get<long long>() : d;
  };
  // Trailing slashes are dropped before the key check: "b42/docs/" becomes "b42/docs", which
  // check_key accepts.
  std::string prefix = str("prefix");
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (!prefix.empty()) check_key(prefix);
  Bucket b = load_bucket(ctx, bucket_id);
  // Listing shows what exists, so a business bucket lists only for that business's members,
  // even when its objects are public to read one by one.
  bool allowed =
      caller.role == access::Role::service ||
      (b.business_scoped ? !prefix.empty() && caller.role == access::Role::authenticated &&
                               caller.member_of(first_segment(prefix))
                         : b.is_public);
  if (!allowed) return ApiResponse::json_body(200, json::array());
  long long limit = num("limit", 100), offset = num("offset", 0);
  // limit is held to 1..1000 and offset to at least 0: limit 5000 becomes 1000, limit 0 becomes 1.
  limit = std::clamp(limit, 1LL, 1000LL);
  offset = std::max(0LL, offset);
  std::string search = str("search");
  for (auto& ch : search) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Sort direction is the only sortBy setting read; any order other than "desc" keeps ascending
  // names.
  bool desc = body.contains("sortBy") && body["sortBy"].is_object() &&
              body["sortBy"].contains("order") && body["sortBy"]["order"] == "desc";
  // Listing works one level below the prefix: with prefix "b42", "b42/a.png" lists as a file and
  // "b42/docs/x.pdf" as folder "docs".
  std::string start = prefix.empty() ? "" : prefix + "/";

  std::vector<std::pair<std::string, json>> entries;
  ctx.db->read([&](db::Connection& c) {
    // Matching on substr of the name instead of LIKE keeps % and _ in a prefix literal.
    auto rs = c.query(
        "SELECT id, name, content_type, cache_control, size, created_at, updated_at FROM "
        "storage_objects WHERE bucket_id = ? AND substr(name, 1, ?) = ? ORDER BY name",
        {bucket_id, static_cast<std::int64_t>(start.size()), start});
    std::string last_folder;
    for (auto& r : rs.rows) {
      std::string rest = text(r[1]).substr(start.size());
      auto slash = rest.find('/');
      std::string name = slash == std::string::npos ? rest : rest.substr(0, slash);
      std::string lower = name;
      for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Search is a case-insensitive substring test on the entry name at this level only, not on
      // deeper path parts.
      if (!search.empty() && lower.find(search) == std::string::npos) continue;
      if (slash != std::string::npos) {
        // Rows are ordered by name, so keys under one folder come out together and one comparison
        // with the last folder is enough to list it once.
        if (name == last_folder) continue;
        last_folder = name;
        entries.emplace_back(name, json{{"name", name},
                                        {"id", nullptr},
                                        {"updated_at", nullptr},
                                        {"created_at", nullptr},
                                        {"last_accessed_at", nullptr},
                                        {"metadata", nullptr}});
      } else {
        entries.emplace_back(name, object_json(r, name));
      }
    }
  });
  // Reversal happens before offset and limit are applied, so a descending page starts from the
  // last names.
  if (desc) std::reverse(entries.begin(), entries.end());
  json out = json::array();
  // Paging is done in memory over every matching entry, after folders have been collapsed.
  for (size_t i = static_cast<size_t>(offset);
       i < entries.size() && out.size() < static_cast<size_t>(limit); ++i)
    out.push_back(entries[i].second);
  return ApiResponse::json_body(200, out);
}

// Keys come from the path for one object, or from a body list of strings or {"path": ...} objects
// when the path names only the bucket.
ApiResponse remove(const ApiRequest& req, ServerContext& ctx, const access::Caller& caller,
                   const std::string& bucket_id, std::vector<std::string> keys) {
  if (keys.empty()) {
    auto body = http::parse_request_json(req.body.empty() ? std::string("{}") : req.body);
    if (body.is_discarded() || !body.is_object() || !body.contains("prefixes") ||
        !body["prefixes"].is_array())
      throw storage_error(400, "InvalidRequest", "body must carry a list of prefixes");
    for (auto& p : body["prefixes"])
      if (p.is_string())
        keys.push_back(p.get<std::string>());
      else if (p.is_object() && p.contains("path") && p["path"].is_string())
        keys.push_back(p["path"].get<std::string>());
    // The 1000-key cap applies only to a body list; non-string entries without a path are skipped
    // before counting.
    if (keys.size() > 1000) throw storage_error(400, "InvalidRequest", "at most 1000 keys at once");
  }
  // Every key is checked before any row is touched, so one bad key fails the whole request.
  for (auto& k : keys) check_key(k);
  Bucket b = load_bucket(ctx, bucket_id);
  json out = json::array();
  std::vector<std::string> files;
  ctx.db->write([&](db::Connection& c) {
    for (auto& k : keys) {
      // Keys the caller may not write and keys with no object are skipped silently; the reply
      // lists only objects actually deleted.
      if (!may_write(b, k, caller)) continue;
      auto rs = c.query(
          "SELECT id, name, content_type, cache_control, size, created_at, updated_at, file_id "
          "FROM storage_objects WHERE bucket_id = ? AND name = ?",
          {bucket_id, k});
      if (rs.rows.empty()) continue;
      json o = object_json(rs.rows[0], k);
      o["bucket_id"] = bucket_id;
      out.push_back(o);
      files.push_back(text(rs.rows[0][7]));
      c.exec("DELETE FROM storage_objects WHERE id = ?", {rs.rows[0][0]});
    }
  });
  // Files go after the commit: a failed delete leaves the object whole.
  for (auto& f : files) ::unlink((storage_dir(ctx) / f).c_str());
  return ApiResponse::json_body(200, out);
}

// Only the service role creates buckets; service_writes cannot be set here and stays at its column
// default.
ApiResponse create_bucket(const ApiRequest& req, ServerContext& ctx, const access::Caller& caller) {
  if (caller.role != access::Role::service)
    throw storage_error(403, "Unauthorized", "Only the service key creates buckets");
  auto body = http::parse_request_json(req.body.empty() ? std::string("{}") : req.body);
  if (body.is_discarded() || !body.is_object())
    throw storage_error(400, "InvalidRequest", "Could not parse request body as JSON");
  // Only a real JSON boolean true gives 1; strings such as "true" give 0.
  auto flag = [&](const char* k) {
    return static_cast<std::int64_t>(body.contains(k) && body[k].is_boolean() &&
                                     body[k].get<bool>());
  };
  // The id is taken from "id", else from "name"; a non-string in either counts as absent.
  std::string id = body.contains("id") && body["id"].is_string() ? body["id"].get<std::string>()
                   : body.contains("name") && body["name"].is_string()
                       ? body["name"].get<std::string>()
                       : std::string();
  // A valid name has 1 to 63 chars, each a lowercase letter, a digit, '-', '_' or '.': "b2b-files"
  // passes, "Files" fails.
  bool ok = !id.empty() && id.size() <= 63 && std::all_of(id.begin(), id.end(), [](char ch) {
    return std::islower(static_cast<unsigned char>(ch)) ||
           std::isdigit(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_' || ch == '.';
  });
  if (!ok) throw storage_error(400, "InvalidBucketName", "Bucket name invalid");
  db::Value limit = nullptr;
  if (body.contains("file_size_limit") && body["file_size_limit"].is_number_integer())
    limit = body["file_size_limit"].get<std::int64_t>();
  db::Value types = nullptr;
  if (body.contains("allowed_mime_types") && body["allowed_mime_types"].is_array())
    types = body["allowed_mime_types"].dump();
  try {
    ctx.db->write([&](db::Connection& c) {
      c.exec(
          "INSERT INTO storage_buckets (id, public, business_scoped, file_size_limit, "
          "allowed_mime_types) VALUES (?, ?, ?, ?, ?)",
          {id, flag("public"), flag("business_scoped"), limit, types});
    });
  } catch (const db::DbError& e) {
    // A second bucket with the same id is reported as 409; other database errors pass through
    // unchanged.
    if (e.kind == db::DbError::Kind::unique_violation)
      throw storage_error(409, "Duplicate", "The resource already exists");
    throw;
  }
  return ApiResponse::json_body(200, json{{"name", id}});
}

// "<bucket>/<key...>" split at the first slash.
std::pair<std::string, std::string> bucket_and_key(std::string_view rest) {
  // "avatars/b42/x.png" gives ("avatars", "b42/x.png"); with no slash the key is empty, which
  // remove reads as a bulk delete.
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return {std::string(rest), {}};
  return {std::string(rest.substr(0, slash)), std::string(rest.substr(slash + 1))};
}

}  // namespace

// Returns an empty string for an acceptable key, otherwise the reason it is refused.
std::string key_problem(std::string_view key) {
  if (key.empty()) return "the key is empty";
  if (key.size() > 1024) return "the key is longer than 1024 bytes";
  if (key.front() == '/') return "the key must not start with \"/\"";
  for (unsigned char ch : key)
    if (ch < 0x20 || ch == 0x7f) return "the key contains a control character";
  if (key.find('\\') != std::string_view::npos) return "the key contains \"\\\"";
  // Splits at '/' and checks each part; the loop runs while start <= size so a trailing slash
  // still yields a final empty part: "a/" and "a//b" both fail as an empty part.
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('/', start);
    std::string_view part =
        key.substr(start, end == std::string_view::npos ? key.npos : end - start);
    if (part == "..") return "the key contains \"..\"";
    if (part == ".") return "the key contains \".\"";
    if (part.empty()) return "the key contains an empty part";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {};
}

ApiResponse handle_storage(const ApiRequest& req, ServerContext& ctx) {
  // Assumes req.path begins with "/storage/v1"; the rest is matched against the routes below.
  std::string_view path = std::string_view(req.path).substr(std::string_view("/storage/v1").size());
  const std::string& m = req.method;
  auto starts = [&](std::string_view p) { return path.rfind(p, 0) == 0; };

  // Public downloads are served before the caller is resolved, using a default Caller, so they
  // need no key.
  if (starts("/object/public/") && (m == "GET" || m == "HEAD")) {
    auto [bucket, key] = bucket_and_key(path.substr(std::string_view("/object/public/").size()));
    return download(ctx, access::Caller{}, bucket, key, true);
  }
  // Every later route needs a resolved caller; this is done once and shared by them.
  access::Caller caller = access::resolve_caller(req, ctx.keys, *ctx.db);
  // The public, authenticated and list routes must be tested before the general "/object/" route,
  // which would otherwise take "public" or "list" as a bucket name.
  if (starts("/object/authenticated/") && m == "GET") {
    auto [bucket, key] =
        bucket_and_key(path.substr(std::string_view("/object/authenticated/").size()));
    return download(ctx, caller, bucket, key, false);
  }
  if (starts("/object/list/") && m == "POST")
    return list(req, ctx, caller,
                std::string(path.substr(std::string_view("/object/list/").size())));
  if (starts("/object/")) {
    auto [bucket, key] = bucket_and_key(path.substr(std::string_view("/object/").size()));
    if (m == "DELETE" && key.empty()) return remove(req, ctx, caller, bucket, {});
    if (m == "DELETE") return remove(req, ctx, caller, bucket, {key});
    if (m == "POST") {
      // POST replaces an existing object only when x-upsert is exactly "true"; PUT always
      // replaces.
      std::string up = req.header("x-upsert");
      return upload(req, ctx, caller, bucket, key, up == "true");
    }
    if (m == "PUT") return upload(req, ctx, caller, bucket, key, true);
    if (m == "GET") return download(ctx, caller, bucket, key, false);
  }
  // The bucket list checks no role: every resolved caller sees every bucket.
  if (path == "/bucket" && m == "GET") {
    json out = json::array();
    ctx.db->read([&](db::Connection& c) {
      auto rs =
          c.query(std::string("SELECT ") + kBucketColumns + " FROM storage_buckets ORDER BY id");
      for (auto& r : rs.rows) out.push_back(bucket_json(bucket_from(r)));
    });
    return ApiResponse::json_body(200, out);
  }
  if (path == "/bucket" && m == "POST") return create_bucket(req, ctx, caller);
  if (starts("/bucket/") && m == "GET")
    return ApiResponse::json_body(
        200, bucket_json(
                 load_bucket(ctx, std::string(path.substr(std::string_view("/bucket/").size())))));
  // Anything unmatched, including a known path with another method, ends here as a 404.
  throw storage_error(404, "not_found", "No storage endpoint at " + std::string(path));
}

}  // namespace kelvora::storage
