// A bare TCP client for the loopback listener: sends exactly the bytes a test gives and reads the answer to its end.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <string>
#include <string_view>

namespace quillbird::integrations::google {

class RawClient
{
public:
    explicit RawClient(unsigned short port) { socket_.connect({boost::asio::ip::address_v4::loopback(), port}); }

    void send(std::string_view bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }

    // Everything until the listener closes the connection.
    std::string read_to_end()
    {
        std::string received;
        boost::system::error_code ended;
        boost::asio::read(socket_, boost::asio::dynamic_buffer(received), ended);
        return received;
    }

    // Ends the connection with a reset instead of an orderly close.
    void reset()
    {
        socket_.set_option(boost::asio::socket_base::linger(true, 0));
        socket_.close();
    }

    // A whole request for `target`, and its answer.
    std::string get(std::string_view target)
    {
        send("GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n");
        return read_to_end();
    }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_{io_};
};

// "HTTP/1.1 404 Not Found" from a whole answer.
inline std::string status_line(const std::string& answer)
{
    return answer.substr(0, answer.find("\r\n"));
}

}  // namespace quillbird::integrations::google
