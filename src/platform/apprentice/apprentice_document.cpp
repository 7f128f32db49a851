// The document registry of the server stand-in: documents by path, loaded on first use from
// a JSON description or through the STEP loader, and kept for the process.
#include "platform/apprentice/apprentice_document.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>

static std::map<std::string, std::unique_ptr<apprentice_document>>& registry() {
    static std::map<std::string, std::unique_ptr<apprentice_document>> documents;
    return documents;
}

static apprentice_document_loader step_loader = nullptr;

void apprentice_set_step_loader(apprentice_document_loader loader) { step_loader = loader; }

int apprentice_register_document(std::unique_ptr<apprentice_document> document) {
    if (!document || document->path.empty()) return -1;
    std::string path = document->path;
    registry()[path] = std::move(document);
    return 0;
}

const apprentice_document* apprentice_registered_document(const char* path) {
    if (!path) return nullptr;
    auto found = registry().find(path);
    return found == registry().end() ? nullptr : found->second.get();
}

void apprentice_clear_documents() { registry().clear(); }

// Threads that work masses out at once: each part's mass is an integral over its own faces,
// independent of the others'.
static const unsigned kMassThreads = 4;

// Works out the masses left to `mass_on_demand` of `first` and of every registered document,
// on up to kMassThreads threads (the calling one among them). A reader that asks one part's
// mass asks that of every part it meets, one after the other: together they take the time of
// the largest few.
static void work_out_pending_masses(const apprentice_document& first) {
    std::vector<const apprentice_document*> pending{&first};
    for (const auto& entry : registry())
        if (entry.second.get() != &first && entry.second->mass_on_demand) pending.push_back(entry.second.get());
    // The parts of most faces first, so that the last ones to start are quick and the threads
    // end about together.
    auto face_count = [](const apprentice_document* document) {
        size_t faces = 0;
        for (const apprentice_surface_body& body : document->bodies) faces += body.faces.size();
        return faces;
    };
    std::stable_sort(pending.begin(), pending.end(), [&](const apprentice_document* a, const apprentice_document* b) {
        return face_count(a) > face_count(b);
    });
    std::vector<std::function<void(apprentice_mass_properties*)>> works;
    works.reserve(pending.size());   // a failed allocation leaves every work in its document
    for (const apprentice_document* document : pending) {
        works.push_back(std::move(document->mass_on_demand));
        document->mass_on_demand = nullptr;
    }
    std::atomic<size_t> next{0};
    auto work_through = [&]() {
        for (size_t i = next++; i < works.size(); i = next++) works[i](&pending[i]->mass);
    };
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const size_t helpers = std::min<size_t>(std::min(hardware, kMassThreads), works.size()) - 1;
    std::vector<std::thread> threads;
    for (size_t k = 0; k < helpers; ++k) {
        try {
            threads.emplace_back(work_through);
        } catch (const std::system_error&) {
            break;   // no further thread: the ones there (and this one) share the work
        }
    }
    work_through();
    for (std::thread& thread : threads) thread.join();
}

const apprentice_mass_properties& apprentice_document_mass(const apprentice_document& document) {
    if (document.mass_on_demand) work_out_pending_masses(document);
    return document.mass;
}

int apprentice_check_document_file(const char* path, uint64_t max_bytes, std::string* error) {
    std::error_code fs_error;
    const std::filesystem::file_status status = std::filesystem::status(path ? path : "", fs_error);
    // A file that is not there is the open's to report.
    if (fs_error || !std::filesystem::exists(status)) return 0;
    if (!std::filesystem::is_regular_file(status)) {
        if (error) *error = "not a regular file";
        return -1;
    }
    const uintmax_t size = std::filesystem::file_size(path, fs_error);
    if (!fs_error && size > max_bytes) {
        if (error)
            *error = std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) + " a document may hold";
        return -1;
    }
    return 0;
}

static bool has_step_extension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "stp" || extension == "step";
}

// A STEP file's path, or the entry path of a product inside one ("<file>.stp#<entry>/<name>"):
// both are the STEP loader's to resolve.
static bool is_step_document_path(const std::string& path) {
    if (has_step_extension(path)) return true;
    size_t hash = path.find('#');
    return hash != std::string::npos && has_step_extension(path.substr(0, hash));
}

const apprentice_document* apprentice_find_document(const char* path, std::string* error) {
    std::string message;
    if (!path || !*path) {
        if (error) *error = "no document path";
        return nullptr;
    }
    auto found = registry().find(path);
    if (found != registry().end()) return found->second.get();

    std::unique_ptr<apprentice_document> document(new apprentice_document());
    int result = -1;
    if (is_step_document_path(path)) {
        if (!step_loader) {
            message = std::string("no STEP loader for ") + path;
        } else {
            result = step_loader(path, document.get(), &message);
        }
    } else {
        std::string why;
        const bool readable = apprentice_check_document_file(path, kApprenticeMaxJsonFileBytes, &why) == 0;
        std::ifstream file;
        if (readable) file.open(path, std::ios::binary);
        if (!readable) {
            message = std::string("cannot read ") + path + ": " + why;
        } else if (!file) {
            message = std::string("cannot read ") + path;
        } else {
            try {
                std::ostringstream text;
                text << file.rdbuf();
                result = apprentice_parse_json(text.str(), path, document.get(), &message);
            } catch (const std::bad_alloc&) {
                message = std::string("cannot read ") + path + ": out of memory";
            }
        }
    }
    if (result != 0) {
        if (error) *error = message;
        return nullptr;
    }
    document->path = path;
    const apprentice_document* kept = document.get();
    registry()[path] = std::move(document);
    return kept;
}
