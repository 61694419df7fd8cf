#include "firmware/bootloader/memory_image.h"

#include <algorithm>
#include <set>

namespace
{

constexpr char kErased = '\xFF';

} // namespace

void MemoryImage::write(quint32 address, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    quint64 start = address;
    quint64 stop = start + quint64(bytes.size());
    // Every run that overlaps or touches the new bytes merges with them into one run.
    auto first = m_runs.upper_bound(start);
    if (first != m_runs.begin() &&
        std::prev(first)->first + std::prev(first)->second.size() >= start)
        --first;
    auto last = first;
    while (last != m_runs.end() && last->first <= stop) {
        start = std::min(start, last->first);
        stop = std::max(stop, last->first + quint64(last->second.size()));
        ++last;
    }
    QByteArray merged(qsizetype(stop - start), kErased);
    for (auto it = first; it != last; ++it)
        std::copy(it->second.begin(), it->second.end(), merged.begin() + (it->first - start));
    std::copy(bytes.begin(), bytes.end(), merged.begin() + (address - start));
    m_runs.erase(first, last);
    m_runs.emplace(start, std::move(merged));
}

quint64 MemoryImage::end() const
{
    if (m_runs.empty())
        return 0;
    const auto &last = *m_runs.rbegin();
    return last.first + quint64(last.second.size());
}

QList<MemoryBlock> MemoryImage::pageBlocks(quint32 pageBytes, quint32 chunkBytes) const
{
    std::set<quint64> pages;
    for (const auto &[address, bytes] : m_runs) {
        const quint64 stop = address + quint64(bytes.size());
        for (quint64 page = address / pageBytes; page * pageBytes < stop; ++page)
            pages.insert(page);
    }
    QList<MemoryBlock> blocks;
    for (const quint64 page : pages) {
        const quint64 address = page * pageBytes;
        const bool extends =
            !blocks.isEmpty() &&
            blocks.last().address + quint64(blocks.last().bytes.size()) == address &&
            address % chunkBytes != 0;
        if (extends)
            blocks.last().bytes.append(qsizetype(pageBytes), kErased);
        else
            blocks.append({quint32(address), QByteArray(qsizetype(pageBytes), kErased)});
    }
    for (MemoryBlock &block : blocks)
        copyInto(block);
    return blocks;
}

void MemoryImage::copyInto(MemoryBlock &block) const
{
    const quint64 start = block.address;
    const quint64 stop = start + quint64(block.bytes.size());
    auto it = m_runs.upper_bound(start);
    if (it != m_runs.begin())
        --it;
    for (; it != m_runs.end() && it->first < stop; ++it) {
        const quint64 from = std::max(start, it->first);
        const quint64 to = std::min(stop, it->first + quint64(it->second.size()));
        if (from < to)
            std::copy(it->second.begin() + (from - it->first),
                      it->second.begin() + (to - it->first), block.bytes.begin() + (from - start));
    }
}
