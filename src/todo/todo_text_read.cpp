// The stored planner's tasks read straight from simdjson's tree (of the
// stored text or of each task's row), without Qt's JSON objects; every other
// member goes through readDocument. A task it cannot read is skipped exactly
// as readDocument skips it.
#include <simdjson.h>

#include "todo/todo_store.h"

std::unique_ptr<SyncedItemReader<TodoData>> TodoStore::_taskReader() {
    class Reader : public SyncedItemReader<TodoData> {
    public:
        void item(const simdjson::dom::element& e, SyncedReadReport& report) override {
            if (e.type() == simdjson::dom::element_type::OBJECT) {
                TodoTaskFields fields;
                // A common text is taken as its static copy.
                SimdJson::readFields(
                    e, [&fields](std::string_view key) { return fields.slot(key); },
                    [](std::string_view text) { return TodoJson::commonText(text); });
                auto task = TodoTask::fromFields(fields);
                if (task && !task->id.isEmpty() && !task->title.isEmpty()) {
                    m_ids.add(task->id);
                    m_tasks.append(std::move(*task));
                    return;
                }
            }
            _skip(report, QStringLiteral("task"), SimdJson::qtValueOf(e));
        }
        void join(SyncedItemReader<TodoData>& later) override {
            auto& next = static_cast<Reader&>(later);
            m_tasks.append(std::move(next.m_tasks));
            m_ids.join(next.m_ids);
        }
        void finish(TodoData& data) override {
            data.tasks = std::move(m_tasks);
            if (m_ids.mayRepeat()) _freshIdsForDuplicates(data.tasks);
        }

    private:
        QList<TodoTask> m_tasks;
        SyncedIdHashes m_ids;
    };
    return std::make_unique<Reader>();
}

std::optional<SyncedTextRead<TodoData>> TodoStore::readDocumentText(const QByteArray& utf8) {
    return SyncedDocument<TodoData>::readItems(documentFormat(), &utf8, nullptr);
}
