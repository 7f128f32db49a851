// String containers: owned string, string list, block list and the paged pair table.
// Memory comes from gco_malloc so that tests can make an allocation fail.
#include "model/string_containers.h"

#include "model/gco_alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps text and integer pairs in heap storage that the containers own and release with free. The
// lists and the pair table grow at the tail through a last pointer, so adding needs no walk, while
// lookups start from the first node, block or page. Additions obtain their memory before they
// touch links or counts, so a failed one leaves the container as it was. Lists and the pair table
// report failure as 0; the string simply keeps or loses its text. Nothing here locks, and joined
// text sits in one static buffer shared by all string lists.
Generic_Int_Graph he_id_part_map;

// ---------------------------------------------------------------------------------------
// Generic_Str

Generic_Str::Generic_Str() : chars(nullptr), size(0) {}

Generic_Str::Generic_Str(const char* text) : chars(nullptr), size(0)
{
    if (!text) return;
    chars = gco_strdup(text);
    // The size is set only once the copy exists, so a failed copy leaves a proper empty string
    // with null chars and size 0.
    if (chars) size = static_cast<int>(std::strlen(text)) + 1;
}

// The members start out empty because the assignment compares sizes and may free the array, so it
// must not meet indeterminate values.
Generic_Str::Generic_Str(const Generic_Str& other) : chars(nullptr), size(0)
{
    *this = other;
}

Generic_Str::~Generic_Str()
{
    std::free(chars);
    chars = nullptr;
    size = 0;
}

Generic_Str& Generic_Str::operator=(const Generic_Str& other)
{
    if (this == &other) return *this;
    // Equal sizes reuse the present array without allocating. Otherwise the old array goes first,
    // so when the allocation fails the former text is lost as well.
    if (size != other.size) {
        std::free(chars);
        chars = nullptr;
        size = 0;
        if (other.size > 0) {
            chars = static_cast<char*>(gco_malloc(static_cast<size_t>(other.size)));
            if (!chars) return *this;   // no room: the string stays empty
            size = other.size;
        }
    }
    if (other.chars && chars) std::memcpy(chars, other.chars, static_cast<size_t>(other.size));
    return *this;
}

void Generic_Str::append(const char* text)
{
    if (!text) return;
    size_t old_length = static_cast<size_t>(length());
    size_t add_length = std::strlen(text);
    // Joining "ab" (size 3) and "cd" takes 2 + 2 + 1 = 5 bytes, and 5 becomes the new size.
    char* joined = static_cast<char*>(gco_malloc(old_length + add_length + 1));
    if (!joined) return;
    if (chars) std::memcpy(joined, chars, old_length);
    std::memcpy(joined + old_length, text, add_length + 1);
    // Freed only after both copies, so `text` may point into this string's own array.
    std::free(chars);
    chars = joined;
    size = static_cast<int>(old_length + add_length + 1);
}

// ---------------------------------------------------------------------------------------
// Generic_Str_List

// The buffer `join` returns; shared by every list, replaced at each call.
static char* str_list_join_buffer = nullptr;

Generic_Str_List::Generic_Str_List() : head(nullptr), tail(nullptr) {}

Generic_Str_List::~Generic_Str_List() { clear(); }

// A node holding a copy of `text` (null stays null); null when no room can be had.
static void* new_str_node(size_t node_size, const char* text, char** node_text)
{
    void* node = gco_malloc(node_size);
    if (!node) return nullptr;
    *node_text = nullptr;
    if (text) {
        *node_text = gco_strdup(text);
        // A failed copy gives the node back, so callers never mistake lost text for an item that
        // was added with null text.
        if (!*node_text) {
            std::free(node);
            return nullptr;
        }
    }
    return node;
}

int Generic_Str_List::append(const char* text)
{
    char* copy = nullptr;
    Node* node = static_cast<Node*>(new_str_node(sizeof(Node), text, &copy));
    if (!node) return 0;
    node->text = copy;
    node->next = nullptr;
    // Head and tail are either both null or both set, so a null tail means that this node is also
    // the head.
    if (tail) tail->next = node;
    else head = node;
    tail = node;
    ++item_count;
    return 1;
}

int Generic_Str_List::prepend(const char* text)
{
    char* copy = nullptr;
    Node* node = static_cast<Node*>(new_str_node(sizeof(Node), text, &copy));
    if (!node) return 0;
    node->text = copy;
    node->next = head;
    head = node;
    // On an empty list the new node is the tail too; without this the next append would overwrite
    // the head and lose the node.
    if (!tail) tail = node;
    ++item_count;
    return 1;
}

const char* Generic_Str_List::get(int index) const
{
    // A negative index turns into a huge unsigned value, so one comparison rejects both ends. A
    // null result can also mean an item stored without text.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(item_count)) return nullptr;
    const Node* node = head;
    for (int i = 0; i < index && node; ++i) node = node->next;
    return node ? node->text : nullptr;
}

int Generic_Str_List::index(const char* text) const
{
    if (!text) return -1;
    int position = 0;
    // Items without text never match but still advance the position, which keeps the result usable
    // with `get`.
    for (const Node* node = head; node; node = node->next, ++position) {
        if (node->text && std::strcmp(node->text, text) == 0) return position;
    }
    return -1;
}

const char* Generic_Str_List::join(const char* separator) const
{
    // From here on the pointer from any earlier call, on whichever list, is dead, even if this
    // call returns null.
    std::free(str_list_join_buffer);
    str_list_join_buffer = nullptr;
    if (item_count == 0) return nullptr;
    if (!separator) separator = "";
    size_t separator_length = std::strlen(separator);
    size_t total = 1;
    for (const Node* node = head; node; node = node->next) {
        // Counts one separator per item, one more than gets written: "a" and "b" with ", " reserve
        // 1 + 3 + 3 = 7 bytes and use 5.
        if (node->text) total += std::strlen(node->text) + separator_length;
    }
    str_list_join_buffer = static_cast<char*>(gco_malloc(total));
    if (!str_list_join_buffer) return nullptr;
    char* end = str_list_join_buffer;
    // A flag rather than the node's position decides on the separator, so skipped items at the
    // front leave no leading one. If no item has text, the result is "" and not null.
    bool first_item = true;
    for (const Node* node = head; node; node = node->next) {
        if (!node->text) continue;
        if (!first_item) {
            std::memcpy(end, separator, separator_length);
            end += separator_length;
        }
        size_t n = std::strlen(node->text);
        std::memcpy(end, node->text, n);
        end += n;
        first_item = false;
    }
    *end = '\0';
    return str_list_join_buffer;
}

void Generic_Str_List::clear()
{
    Node* node = head;
    while (node) {
        // The link must be read before the node that holds it is freed.
        Node* next = node->next;
        std::free(node->text);
        std::free(node);
        node = next;
    }
    head = tail = nullptr;
    item_count = 0;
}

// ---------------------------------------------------------------------------------------
// Generic_Str_Block_List

Generic_Str_Block_List::Generic_Str_Block_List() : first(nullptr), last(nullptr) {}

Generic_Str_Block_List::~Generic_Str_Block_List() { clear(); }

// Expects an index of 0 or more: division truncates toward zero, so -1 would give slot -1. `get`
// therefore checks its range first.
void Generic_Str_Block_List::split_block_index(int index, int* block_number, int* slot)
{
    *block_number = index / STR_BLOCK_SIZE;
    *slot = index % STR_BLOCK_SIZE;
}

int Generic_Str_Block_List::add(const char* text)
{
    if (!text) return 0;
    int block_number = 0;
    int slot = 0;
    split_block_index(item_count, &block_number, &slot);
    // The text is copied before any block is linked; a failure here thus leaves no empty block in
    // the chain, which would shift the block numbers `get` relies on.
    char* copy = gco_strdup(text);
    if (!copy) return 0;
    // Slot 0 means that the existing blocks are full: with 1000 items stored, the next one gets
    // slot 0 of a second block.
    if (!first || slot == 0) {
        // Zeroed memory matters, because `clear` frees all the slots of a block, including those
        // never filled.
        Block* block = static_cast<Block*>(gco_calloc(1, sizeof(Block)));
        if (!block) {
            std::free(copy);
            return 0;
        }
        if (last) last->next = block;
        else first = block;
        last = block;
    }
    last->slots[slot] = copy;
    ++item_count;
    return 1;
}

const char* Generic_Str_Block_List::get(int index) const
{
    if (index < 0 || index >= item_count) return nullptr;
    int block_number = 0;
    int slot = 0;
    split_block_index(index, &block_number, &slot);
    const Block* block = first;
    // Index 2345 splits into block 2 and slot 345, so two links are followed.
    for (int i = 0; i < block_number && block; ++i) block = block->next;
    return block ? block->slots[slot] : nullptr;
}

void Generic_Str_Block_List::clear()
{
    Block* block = first;
    while (block) {
        Block* next = block->next;
        for (char* text : block->slots) std::free(text);
        std::free(block);
        block = next;
    }
    first = last = nullptr;
    item_count = 0;
}

// ---------------------------------------------------------------------------------------
// Generic_Int_Graph

Generic_Int_Graph::Page* Generic_Int_Graph::new_page()
{
    // The key and value arrays stay uninitialised; only entries below `used` may be read.
    Page* page = static_cast<Page*>(gco_malloc(sizeof(Page)));
    if (page) {
        page->next = nullptr;
        page->used = 0;
    }
    return page;
}

Generic_Int_Graph::Generic_Int_Graph() : page_count(1), n_pairs(0), first(nullptr), last(nullptr)
{
    first = last = new_page();
    // The object stays usable after this failure: with `last` null, `addTo` tries again to get a
    // first page.
    if (!first) std::printf("ERROR : Generic_Int_Graph() malloc failed\n");
}

Generic_Int_Graph::~Generic_Int_Graph()
{
    Page* page = first;
    while (page) {
        Page* next = page->next;
        std::free(page);
        page = next;
    }
    first = last = nullptr;
}

int Generic_Int_Graph::addTo(int key, int value)
{
    // A new page is needed when there is none yet or when the last one holds 5000 pairs.
    if (!last || last->used == INT_GRAPH_PAGE_SIZE) {
        Page* page = new_page();
        if (!page) {
            std::printf("ERROR : Generic_Int_Graph::addTo - failed to malloc space\n");
            return 0;
        }
        if (last) last->next = page;
        else first = page;
        last = page;
    }
    last->keys[last->used] = key;
    last->values[last->used] = value;
    ++last->used;
    ++n_pairs;
    return 1;
}

// Searches linearly from the oldest pair, so the cost grows with the table. `value` may be null to
// test for presence only, and is left untouched when the key is absent.
int Generic_Int_Graph::find(int key, int* value) const
{
    for (const Page* page = first; page; page = page->next) {
        for (int i = 0; i < page->used; ++i) {
            if (page->keys[i] == key) {
                if (value) *value = page->values[i];
                return 1;
            }
        }
    }
    return 0;
}
