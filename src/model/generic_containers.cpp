// The generic containers. Memory comes from gco_malloc so that tests can make any one
// allocation fail; the classes that report a failure by message print it on standard output.
#include "model/generic_containers.h"

#include "model/gco_alloc.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The text goes through "%s", so a percent sign in a message prints as itself. The flush puts it
// out at once, even if the program ends abnormally soon after.
static void report_failure(const char* message)
{
    std::printf("%s", message);
    std::fflush(stdout);
}

// ---- Generic_UInt_List ----

Generic_UInt_List::Generic_UInt_List()
    : maximum(0), minimum(UINT_MAX), page_count(1), count(0), first_page(nullptr), last_page(nullptr)
{
    // The zeroed memory gives the page a used of 0 and a null next, which addTo relies on. If it
    // fails, both page pointers stay null and the first addTo tries again.
    first_page = static_cast<Page*>(gco_calloc(1, sizeof(Page)));
    if (!first_page) report_failure("ERROR : Generic_UInt_List() malloc failed\n");
    last_page = first_page;
}

Generic_UInt_List::~Generic_UInt_List()
{
    for (Page* page = first_page; page;) {
        // The link must be read before the page that holds it is freed.
        Page* next = page->next;
        std::free(page);
        page = next;
    }
}

int Generic_UInt_List::addTo(unsigned int value)
{
    if (contains(value)) return 0;
    // Covers both a full last page and a constructor that got no page. Pages fill completely
    // before another is linked, which is what lets getItem work out a position by division.
    if (!last_page || last_page->used == page_size) {
        Page* page = static_cast<Page*>(gco_calloc(1, sizeof(Page)));
        if (!page) {
            report_failure("ERROR : Generic_UInt_List::addTo - failed to malloc space\n");
            return 0;
        }
        if (last_page) last_page->next = page;
        else first_page = page;
        last_page = page;
    }
    // The limits start reversed (minimum UINT_MAX, maximum 0), so the first value sets both. They
    // must be updated with every stored value, or the range test in contains would miss held ones.
    if (value < minimum) minimum = value;
    if (value > maximum) maximum = value;
    last_page->values[last_page->used++] = value;
    ++count;
    return 1;
}

int Generic_UInt_List::contains(unsigned int value)
{
    // Once three values are held the range test settles most misses without a search.
    if (count >= 3 && (value > maximum || value < minimum)) return 0;
    for (Page* page = first_page; page; page = page->next)
        for (int i = 0; i < page->used; ++i)
            if (page->values[i] == value) return 1;
    return 0;
}

// Returns 0 for a bad index, which a held 0 also gives, so callers should bound the index by
// getCount. Index 2500 skips two pages and reads slot 500 of the third.
unsigned int Generic_UInt_List::getItem(int index)
{
    if (index < 0 || index >= count) return 0;
    Page* page = first_page;
    for (int p = index / page_size; p > 0 && page; --p) page = page->next;
    return page ? page->values[index % page_size] : 0;
}

// ---- Generic_Char_List ----

Generic_Char_List::Block* Generic_Char_List::new_block()
{
    return static_cast<Block*>(gco_calloc(1, sizeof(Block)));
}

Generic_Char_List::Generic_Char_List() : count(0), first_block(new_block())
{
    if (!first_block) report_failure("ERROR : Generic_Char_List() malloc failed\n");
}

// Relies on blocks being zeroed when made: unused slots are null, and free ignores null. Leaves
// count as it was, so a caller that keeps the list must reset it, as clear does.
void Generic_Char_List::free_blocks()
{
    for (Block* block = first_block; block;) {
        for (char* slot : block->slots) std::free(slot);
        Block* next = block->next;
        std::free(block);
        block = next;
    }
    first_block = nullptr;
}

Generic_Char_List::~Generic_Char_List() { free_blocks(); }

int Generic_Char_List::addTo(const char* text)
{
    if (!text || contains(text)) return 0;
    char** free_slot = nullptr;
    Block* last = nullptr;
    // Takes the first empty slot and remembers the last block visited, so that a new block can be
    // linked there when all are full. Single texts are never removed, so the used slots have no
    // gaps.
    for (Block* block = first_block; block && !free_slot; block = block->next) {
        last = block;
        for (char*& slot : block->slots) {
            if (!slot) {
                free_slot = &slot;
                break;
            }
        }
    }
    if (!free_slot) {
        Block* block = new_block();
        if (!block) {
            report_failure("ERROR Generic_Char_List::addTo malloc failed\n");
            return 0;
        }
        if (last) last->next = block;
        else first_block = block;
        free_slot = &block->slots[0];
    }
    // The slot is filled only after the copy succeeds. On failure a block linked just above stays
    // in the chain, empty, and the next addTo uses its first slot.
    char* copy = gco_strdup(text);
    if (!copy) {
        report_failure("ERROR Generic_Char_List::addTo malloc failed\n");
        return 0;
    }
    *free_slot = copy;
    ++count;
    return 1;
}

const char* Generic_Char_List::getItem(int n)
{
    if (n < 0 || n >= count) return nullptr;
    int seen = 0;
    for (Block* block = first_block; block; block = block->next)
        for (char* slot : block->slots)
            if (slot && seen++ == n) return slot;
    return nullptr;
}

int Generic_Char_List::contains(const char* text)
{
    return indexOf(text) >= 0 ? 1 : 0;
}

// The 27th text added lies in the second block, slot 6, and gives 1 * 20 + 6 = 26, the same number
// getItem takes for it.
int Generic_Char_List::indexOf(const char* text)
{
    if (!text) return -1;
    int block_number = 0;
    for (Block* block = first_block; block; block = block->next, ++block_number)
        for (int i = 0; i < block_size; ++i)
            if (block->slots[i] && std::strcmp(block->slots[i], text) == 0) return block_number * block_size + i;
    return -1;
}

int Generic_Char_List::clear()
{
    if (count == 0) return 0;
    free_blocks();
    count = 0;
    // The list is usable again at once. Without a new block first_block stays null, and addTo
    // makes one when the next text comes.
    first_block = new_block();
    if (!first_block) report_failure("ERROR : Generic_Char_List() malloc failed\n");
    return 1;
}

// ---- Generic_CharChar_Hash ----

Generic_CharChar_Hash::Generic_CharChar_Hash() : root(nullptr), count(0), flag(0)
{
    // The tree starts with a node that has no key. A null key marks a place still to be filled,
    // and both addToHash and getValue end their walk there.
    root = static_cast<Node*>(gco_calloc(1, sizeof(Node)));
}

// Both subtrees go first, since their pointers are read from the node being freed.
void Generic_CharChar_Hash::delete_tree(Node* node)
{
    if (!node) return;
    delete_tree(node->left);
    delete_tree(node->right);
    std::free(node->key);
    std::free(node->value);
    std::free(node);
}

Generic_CharChar_Hash::~Generic_CharChar_Hash() { delete_tree(root); }

// Walks down by strcmp order, larger keys to the right, until it meets the key or a node without
// one, adding a child where the path ends. A failed key copy leaves a keyless leaf; a later key
// that follows the same path fills it, so the order of the tree still holds.
int Generic_CharChar_Hash::addToHash(const char* key, const char* value)
{
    if (!key || !value) return 0;
    if (!root) {
        root = static_cast<Node*>(gco_calloc(1, sizeof(Node)));
        if (!root) return 0;
    }
    Node* node = root;
    while (node->key) {
        int order = std::strcmp(key, node->key);   // compares as unsigned bytes
        if (order == 0) break;
        Node** child = order > 0 ? &node->right : &node->left;
        if (!*child) {
            *child = static_cast<Node*>(gco_calloc(1, sizeof(Node)));
            if (!*child) return 0;
        }
        node = *child;
    }
    // A held key keeps its first value; a key whose value could not be stored is completed.
    if (node->key && node->value) return 0;
    if (!node->key) {
        node->key = gco_strdup(key);
        if (!node->key) return 0;
    }
    node->value = gco_strdup(value);
    if (!node->value) return 0;
    // Counts stored pairs, not nodes: a key whose value copy failed is not counted until a later
    // call supplies the value.
    ++count;
    return 1;
}

// Null also comes back for a key that is in the tree but whose value could not be stored. The
// pointer belongs to the map and lasts as long as it does.
const char* Generic_CharChar_Hash::getValue(const char* key)
{
    if (!key) return nullptr;
    Node* node = root;
    while (node && node->key) {
        int order = std::strcmp(key, node->key);
        if (order == 0) return node->value;
        node = order > 0 ? node->right : node->left;
    }
    return nullptr;
}

// Visits children before their node, so keys added as b, a, c are listed as a, c, b, not sorted.
// The list makes its own copies and skips texts it already holds.
void Generic_CharChar_Hash::list_node_keys(Node* node, Generic_Char_List* list)
{
    if (!node) return;
    list_node_keys(node->left, list);
    list_node_keys(node->right, list);
    if (node->key) list->addTo(node->key);
}

void Generic_CharChar_Hash::listKeys(Generic_Char_List* list)
{
    if (list) list_node_keys(root, list);
}

// ---- Generic_Int_List, Generic_Ptr_List, Generic_Short_Buffer ----

// Frees a singly linked chain of nodes.
template <typename Node>
static void free_node_chain(Node* node)
{
    while (node) {
        Node* next = node->next;
        std::free(node);
        node = next;
    }
}

Generic_Int_List::~Generic_Int_List() { free_node_chain(head); }

int Generic_Int_List::add(int value)
{
    // The node is linked only once it exists, so a failed add leaves the list as it was.
    Node* node = static_cast<Node*>(gco_malloc(sizeof(Node)));
    if (!node) return 0;
    *node = Node{value, nullptr};
    if (tail) tail->next = node;
    else head = node;
    tail = node;
    ++count;
    return 1;
}

// The chain has exactly count nodes, so after the range check the walk needs no null test.
Generic_Int_List::Node* Generic_Int_List::node_at(int index)
{
    if (index < 0 || index >= count) return nullptr;
    Node* node = head;
    while (index-- > 0) node = node->next;
    return node;
}

// A stored -1 looks the same as a bad index; getCount tells them apart.
int Generic_Int_List::getItem(int index)
{
    Node* node = node_at(index);
    return node ? node->value : -1;
}

int Generic_Int_List::setItem(int index, int value)
{
    Node* node = node_at(index);
    if (!node) return 0;
    node->value = value;
    return 1;
}

int Generic_Int_List::contains(int value)
{
    for (Node* node = head; node; node = node->next)
        if (node->value == value) return 1;
    return 0;
}

Generic_Ptr_List::~Generic_Ptr_List() { free_node_chain(head); }

int Generic_Ptr_List::add(void* pointer)
{
    Node* node = static_cast<Node*>(gco_malloc(sizeof(Node)));
    if (!node) return 0;
    *node = Node{pointer, nullptr};
    if (tail) tail->next = node;
    else head = node;
    tail = node;
    ++count;
    return 1;
}

// Null may be a stored pointer as well as a bad index.
void* Generic_Ptr_List::getItem(int index)
{
    if (index < 0 || index >= count) return nullptr;
    Node* node = head;
    while (index-- > 0) node = node->next;
    return node->pointer;
}

Generic_Short_Buffer::~Generic_Short_Buffer() { free_node_chain(head); }

int Generic_Short_Buffer::add(int16_t value)
{
    // One more add would wrap the count from 65535 to 0, and get would then refuse every index.
    if (count == UINT16_MAX) return 0;   // the 16-bit count cannot go further
    Node* node = static_cast<Node*>(gco_malloc(sizeof(Node)));
    if (!node) return 0;
    *node = Node{value, nullptr};
    if (tail) tail->next = node;
    else head = node;
    tail = node;
    ++count;
    return 1;
}

int Generic_Short_Buffer::get(int index)
{
    if (index < 0 || index >= count) return -1;
    Node* node = head;
    while (index-- > 0) node = node->next;
    return node->value;
}

// ---- Generic_Float_Buffer ----

Generic_Float_Buffer::ListBlock* Generic_Float_Buffer::new_block()
{
    // Block and value array are allocated separately; if the second fails the first is freed, so
    // callers get a complete block or null.
    ListBlock* block = static_cast<ListBlock*>(gco_calloc(1, sizeof(ListBlock)));
    if (!block) {
        report_failure("ERROR : Generic_Float_Buffer() malloc failed\n");
        return nullptr;
    }
    block->values = static_cast<float*>(gco_malloc(block_size * sizeof(float)));
    if (!block->values) {
        report_failure("ERROR : Generic_Float_Buffer::ListBlock() malloc failed\n");
        std::free(block);
        return nullptr;
    }
    for (int i = 0; i < block_size; ++i) block->values[i] = -1.0f;
    return block;
}

Generic_Float_Buffer::Generic_Float_Buffer() : count(0), block_size(1000), first_block(nullptr)
{
    first_block = new_block();
}

Generic_Float_Buffer::~Generic_Float_Buffer()
{
    for (ListBlock* block = first_block; block;) {
        ListBlock* next = block->next;
        std::free(block->values);
        std::free(block);
        block = next;
    }
}

int Generic_Float_Buffer::add(float value)
{
    if (!first_block) {
        first_block = new_block();
        if (!first_block) return 0;
    }
    // No tail pointer is kept, so each add walks the chain from the first block.
    ListBlock* last = first_block;
    while (last->next) last = last->next;
    int slot = count % block_size;
    // A slot of 0 means the last block is full, except at count 0, when the first block is there
    // but empty. At count 1000 the value goes into slot 0 of a second block. If that block cannot
    // be made, nothing has changed and add can be repeated.
    if (count > 0 && slot == 0) {
        ListBlock* block = new_block();
        if (!block) return 0;
        last->full = 1;
        last->next = block;
        last = block;
    }
    last->values[slot] = value;
    ++count;
    return 1;
}

float Generic_Float_Buffer::get(int index)
{
    if (index < 0 || index >= count) return -1.0f;
    ListBlock* block = first_block;
    for (int b = index / block_size; b > 0; --b) block = block->next;
    return block->values[index % block_size];
}

// ---- Generic_Int_Block_List and Generic_Int_Block_List250 ----

Generic_Int_Block_Storage::Generic_Int_Block_Storage(int size)
    : block_size(size), count(0), first_block(nullptr), last_block(nullptr)
{
}

Generic_Int_Block_Storage::~Generic_Int_Block_Storage() { clear(); }

void Generic_Int_Block_Storage::split_block_index(int index, int* block, int* slot)
{
    *block = index / block_size;
    *slot = index % block_size;
}

int Generic_Int_Block_Storage::add(int value)
{
    int block_number, slot;
    split_block_index(count, &block_number, &slot);
    // Here no block exists before the first add, so slot 0 always calls for one, at count 0 too.
    // With blocks of 250, the 251st value (count 250) opens the second block.
    if (!first_block || slot == 0) {
        Block* block = static_cast<Block*>(gco_calloc(1, sizeof(Block)));
        if (!block) return 0;
        block->values = static_cast<int*>(gco_malloc(block_size * sizeof(int)));
        if (!block->values) {
            std::free(block);
            return 0;
        }
        if (last_block) last_block->next = block;
        else first_block = block;
        last_block = block;
    }
    last_block->values[slot] = value;
    ++count;
    return 1;
}

// With blocks of 250, index 620 gives block 2, slot 120. The value arrays are not initialised, so
// the check against count also keeps unwritten slots from being read.
int Generic_Int_Block_Storage::get(int index)
{
    if (index < 0 || index >= count) return -1;
    int block_number, slot;
    split_block_index(index, &block_number, &slot);
    Block* block = first_block;
    while (block_number-- > 0) block = block->next;
    return block->values[slot];
}

// Restores the state after construction, so add can start again; the destructor uses it too.
void Generic_Int_Block_Storage::clear()
{
    for (Block* block = first_block; block;) {
        Block* next = block->next;
        std::free(block->values);
        std::free(block);
        block = next;
    }
    first_block = last_block = nullptr;
    count = 0;
}
