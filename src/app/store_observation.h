#pragma once

#include "app/app_model.h"
#include "db/value_observation.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace tavlin {

// One store stream observed by a view, keyed by its inputs: `observe` starts it, and starts it again only when
// the key differs from the running one ("0" for a whole-view observation, an entity id, or a day or range
// text). Values are applied on the thread of `context` (the GUI thread), one at a time in delivery order.
// An error of a running stream is reported once through the model and ends the observation; after `stop`
// or a key change nothing more of the old stream is applied or reported. Destroying it stops it.
template <class T>
class StoreObservation {
public:
    // Opens the stream: hands values and the error to the given callbacks through the executor.
    using Open = std::function<Observation(const TavlinStore&, Executor, std::function<void(const T&)>,
                                           std::function<void(std::exception_ptr)>)>;

    StoreObservation(AppModel* model, QObject* context, std::function<void(const T&)> apply)
        : model_(model), context_(context), apply_(std::move(apply)) {}
    ~StoreObservation() { stop(); }
    StoreObservation(const StoreObservation&) = delete;
    StoreObservation& operator=(const StoreObservation&) = delete;

    // Starts the observation for `key`, or leaves the running one alone when its key is the same.
    // `open` is called at each start, so it reads the view's inputs as they are at that moment.
    void observe(const QString& key, Open open) {
        if (isRunning() && key_ == key) return;
        stop();
        key_ = key;
        const TavlinStore* store = model_ ? model_->store() : nullptr;
        if (!store) return;  // without a store there is nothing to observe
        auto live = std::make_shared<bool>(true);
        live_ = live;
        QPointer<QObject> context = context_;
        Executor executor = qtExecutor(context_);
        QPointer<AppModel> model = model_;
        auto apply = apply_;
        observation_ = open(
            *store, executor,
            [live, apply](const T& value) {
                if (*live) apply(value);
            },
            [live, model](std::exception_ptr error) {
                if (!*live) return;  // cancelled: no report
                *live = false;
                if (model) model->report(error);
            });
    }

    // Cancels the running observation (the view went away).
    void stop() {
        if (live_) *live_ = false;
        live_.reset();
        observation_ = Observation();
    }

    bool isRunning() const { return live_ && *live_; }
    const QString& key() const { return key_; }

private:
    QPointer<AppModel> model_;
    QObject* context_;
    std::function<void(const T&)> apply_;
    QString key_;
    std::shared_ptr<bool> live_;
    Observation observation_;
};

}  // namespace tavlin
